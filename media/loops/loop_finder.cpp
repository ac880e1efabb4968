// SPDX-License-Identifier: MIT
#include "media/loops/loop_finder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engine/dsp_stream_recorder.h"
#include "engine/engine.h"
#include "media/loops/audio_features.h"
#include "media/loops/write_period.h"

namespace tonvex {

namespace {

constexpr double kEndSilenceSeconds = 30;  // still this long at the end: the music has ended
constexpr double kStopSilenceSeconds = 60; // still this long: nothing more to hear
// Bounds the memory a driver that writes the DSP without pause can take: 4 M writes.
constexpr size_t kMaxRecordedBytes = size_t{8} << 20;
constexpr double kChunkSeconds = 0.01;
constexpr uint8_t kKeyOn = 0x4C;
// A loop's sound matches one loop later at least this much better than at lags near it, and
// within this many dB: notes of the same rhythm at other pitches come close to the first alone.
constexpr double kMatchRatio = 0.5;
constexpr double kMaxMatchDb = 3;
constexpr double kMinBaselineDb = 1;
constexpr double kNearLags[] = {-0.47, -0.29, -0.13, 0.13, 0.29, 0.47};

struct Recording {
    AudioFeatures audio;
    DspStreamRecorder writes;
    bool stopped = false;
};

size_t trailingStill(const AudioFeatures& audio) {
    size_t n = 0;
    while (n < audio.frames() && audio.still(audio.frames() - 1 - n))
        ++n;
    return n;
}

void playSilently(Engine& engine, std::stop_token stop, double seconds, Recording& r) {
    const OutputFormat kept = engine.outputFormat();
    OutputFormat format;
    format.sampleRate = kFeatureRate;
    format.channels = 1;
    format.bitsPerSample = 16;
    engine.setSongEnd(std::nullopt);
    engine.applyOutputFormat(format);
    engine.seekTo(0); // the format's change alone goes on from where the music stands
    engine.recordDspStream(&r.writes);
    std::vector<uint8_t> bytes(kFeatureRate * 2);
    std::vector<int16_t> samples(kFeatureRate);
    const auto blocks = static_cast<long>(std::ceil(seconds));
    for (long second = 0; second < blocks; ++second) {
        if (stop.stop_requested()) {
            r.stopped = true;
            break;
        }
        const size_t n = engine.render(bytes);
        if (n == 0) break;
        std::memcpy(samples.data(), bytes.data(), n);
        r.audio.add({samples.data(), n / 2});
        if (trailingStill(r.audio) * kFeatureFrameSeconds >= kStopSilenceSeconds) break;
        if (r.writes.pairs().size() > kMaxRecordedBytes) break;
    }
    engine.recordDspStream(nullptr);
    engine.applyOutputFormat(kept);
    engine.seekTo(0);
}

double median(std::vector<float>& values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// How well the sound from `fromFrame` on matches `lag` frames later.
struct LagMatch {
    double score = 0;    // median distance at the lag, dB
    double baseline = 0; // the same at lags near it
    bool holds() const {
        return baseline >= kMinBaselineDb && score <= kMatchRatio * baseline &&
               score <= kMaxMatchDb;
    }
};

std::optional<LagMatch> matchAt(const AudioFeatures& audio, size_t fromFrame, double lag) {
    const double lastLag = lag + kNearLags[std::size(kNearLags) - 1] / kFeatureFrameSeconds;
    if (fromFrame + lastLag + 2 >= static_cast<double>(audio.frames())) return std::nullopt;
    const auto end = static_cast<size_t>(static_cast<double>(audio.frames()) - lastLag - 2);
    if (end <= fromFrame + static_cast<size_t>(1 / kFeatureFrameSeconds)) return std::nullopt;
    const auto distances = [&](double at) {
        std::vector<float> d;
        for (size_t i = fromFrame; i < end; ++i)
            d.push_back(audio.distance(i, static_cast<double>(i) + at));
        return median(d);
    };
    LagMatch m;
    m.score = distances(lag);
    std::vector<float> near;
    for (double offset : kNearLags)
        near.push_back(static_cast<float>(distances(lag + offset / kFeatureFrameSeconds)));
    m.baseline = median(near);
    return m;
}

// The first frame from which the sound matches one loop later, walking back from a frame known
// to be in the loop until more than a fifth of the last two seconds walked fails to match.
size_t introFrame(const AudioFeatures& audio, size_t inLoop, double lag, const LagMatch& m) {
    const double threshold = m.score + 0.4 * (m.baseline - m.score);
    const size_t window = static_cast<size_t>(2 / kFeatureFrameSeconds);
    std::vector<bool> misses;
    size_t missCount = 0, earliest = inLoop, run = 0;
    for (size_t i = inLoop + 1; i-- > 0;) {
        const bool match = audio.distance(i, static_cast<double>(i) + lag) <= threshold;
        misses.push_back(!match);
        missCount += !match;
        if (misses.size() > window) missCount -= misses[misses.size() - 1 - window];
        run = match ? run + 1 : 0;
        if (run >= 3) earliest = i;
        if (misses.size() >= window / 4 && missCount * 5 > std::min(misses.size(), window)) break;
    }
    return earliest;
}

double round3(double v) {
    return std::round(v * 1000) / 1000;
}

std::optional<LoopReport> loopOf(const Recording& r, WriteKinds kinds, std::string& why) {
    const std::vector<NoteWrite> writes = noteWrites(r.writes.pairs(), r.writes.frameEnds(), kinds);
    const std::optional<WritePeriod> period = findWritePeriod(writes);
    if (!period) return std::nullopt;
    const AudioFeatures& audio = r.audio;
    const auto from = static_cast<size_t>(period->startSeconds / kFeatureFrameSeconds) + 1;
    // A period of key-ons alone may be part of the loop: try whole multiples too.
    for (int times = 1; times <= 8; ++times) {
        const double seconds = passSeconds(writes, period->tailStart, period->events * times);
        if (seconds <= 0) break;
        const double lag = seconds / kFeatureFrameSeconds;
        const std::optional<LagMatch> m = matchAt(audio, from, lag);
        if (!m) break;
        if (!m->holds()) continue;
        const double intro = introFrame(audio, from, lag, *m) * kFeatureFrameSeconds;
        const double passes = (audio.frames() * kFeatureFrameSeconds - intro) / seconds;
        LoopReport report;
        report.outcome = LoopReport::Outcome::Loops;
        report.introSeconds = round3(intro);
        report.lengthSeconds = round3(seconds);
        report.confidence = std::clamp(
            (1 - m->score / m->baseline) * std::min(1.0, 0.55 + 0.15 * passes), 0.0, 1.0);
        report.confidence = std::round(report.confidence * 100) / 100;
        return report;
    }
    char text[96];
    std::snprintf(text, sizeof text, "the writes repeat every %.2f s but the sound does not",
                  period->seconds);
    why = text;
    return std::nullopt;
}

LoopReport unknown(std::string why) {
    LoopReport r;
    r.reason = std::move(why);
    return r;
}

LoopReport endOf(const Recording& r, size_t silentFrom) {
    LoopReport report;
    report.outcome = LoopReport::Outcome::Ends;
    report.endsSeconds = round3(silentFrom * kFeatureFrameSeconds);
    const auto chunk = static_cast<uint32_t>(report.endsSeconds / kChunkSeconds);
    const std::vector<NoteWrite> keyOns =
        noteWrites(r.writes.pairs(), r.writes.frameEnds(), WriteKinds::KeyOnAndSource);
    const bool keysOnAfter = std::any_of(keyOns.begin(), keyOns.end(), [&](const NoteWrite& w) {
        return w.chunk > chunk + 1 && w.write >> 8 == kKeyOn;
    });
    // Writes that go on making notes nobody hears are a weaker sign than writes that stop.
    report.confidence = keysOnAfter ? 0.7 : 0.95;
    return report;
}

// Whether the notes stop being keyed on early while the sound goes on.
bool heldNote(const Recording& r) {
    const std::vector<NoteWrite> keyOns =
        noteWrites(r.writes.pairs(), r.writes.frameEnds(), WriteKinds::KeyOnAndSource);
    const auto last = std::find_if(keyOns.rbegin(), keyOns.rend(),
                                   [](const NoteWrite& w) { return w.write >> 8 == kKeyOn; });
    const double lastKeyOn = last == keyOns.rend() ? 0 : last->chunk * kChunkSeconds;
    return r.audio.frames() * kFeatureFrameSeconds - lastKeyOn >= kEndSilenceSeconds;
}

} // namespace

LoopReport findLoop(Engine& engine, std::stop_token stop, double seconds) {
    if (!engine.fileLoaded()) return unknown("no song loaded");
    auto r = std::make_unique<Recording>();
    playSilently(engine, stop, seconds, *r);
    if (r->stopped) return unknown("stopped");
    const size_t frames = r->audio.frames();
    const size_t still = trailingStill(r->audio);
    if (still == frames) return unknown("silent");
    if (still * kFeatureFrameSeconds >= kEndSilenceSeconds) return endOf(*r, frames - still);
    std::string why = heldNote(*r) ? "the writes stop but the sound goes on: a held note"
                                   : "the writes never repeat";
    for (WriteKinds kinds : kWriteKindsInTurn)
        if (std::optional<LoopReport> loop = loopOf(*r, kinds, why)) return *loop;
    return unknown(why);
}

std::string describeLoop(const LoopReport& report) {
    const auto time = [](double s) {
        const double tenths = std::round(s * 10);
        char text[32];
        std::snprintf(text, sizeof text, "%d:%04.1f", static_cast<int>(tenths / 600),
                      std::fmod(tenths, 600) / 10);
        return std::string(text);
    };
    switch (report.outcome) {
    case LoopReport::Outcome::Loops:
        return "intro " + time(report.introSeconds) + ", loop " + time(report.lengthSeconds);
    case LoopReport::Outcome::Ends: return "ends " + time(report.endsSeconds);
    case LoopReport::Outcome::Unknown: break;
    }
    return "unknown (" + report.reason + ")";
}

} // namespace tonvex
