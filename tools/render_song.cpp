// SPDX-License-Identifier: MIT
#include "tools/render_song.h"

#include <cstdio>
#include <vector>

#include "engine/dsp_stream_recorder.h"
#include "engine/engine.h"
#include "media/loops/loop_finder.h"
#include "media/tag_date.h"
#include "tools/audio_file.h"
#include "tools/output_file.h"
#include "tools/render.h"

namespace tonvex {

namespace {

// The album is the soundtrack where xid6 names one; the copyright is "1995 Publisher".
AudioTags audioTagsOf(const SpcTag& tag, const std::string& date) {
    AudioTags tags{tag.song, albumOf(tag), tag.artist, tag.comment,  date,
                   {},       {},           {},         tag.publisher};
    if (tag.trackNumber) tags.track = std::to_string(*tag.trackNumber);
    if (tag.disc) tags.disc = std::to_string(*tag.disc);
    if (tag.copyrightYear)
        tags.copyright =
            std::to_string(*tag.copyrightYear) + (tag.publisher.empty() ? "" : " " + tag.publisher);
    return tags;
}

SongOutcome failed(std::string reason) {
    SongOutcome outcome;
    outcome.reason = std::move(reason);
    return outcome;
}

// "1:08", "1:02:03".
std::string clock(uint64_t seconds) {
    char text[32];
    // From one hour on, the minutes are taken modulo 60: 3723 seconds give "1:02:03", while 68
    // give "1:08".
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu",
                      static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    return text;
}

} // namespace

int reportFailure(const std::string& reason) {
    std::fprintf(stderr, "tonvex-render: %s\n", reason.c_str());
    return kExitFailure;
}

std::string unloadableReason(const MusicItem& item, const std::string& error) {
    return item.label() + ": " + error;
}

int unableToLoad(const MusicItem& item, const std::string& reason) {
    std::fprintf(stderr, "tonvex-render: %s\n", reason.c_str());
    std::fprintf(stderr, "Unable to load SPC file :\n%s\n", item.label().c_str());
    return kExitFailure;
}

std::string rawImageWarning(const MusicItem& item) {
    return item.label() + ": no SPC header; loaded as a raw image";
}

std::string doneLine(const RenderOptions& o, const SongJob& job, uint64_t frames) {
    // Adding half the rate rounds to the nearest second: at 32000 Hz, 2191999 frames still count
    // as 68 seconds and 2192000 as 69.
    const uint64_t seconds = (frames + o.format.sampleRate / 2) / o.format.sampleRate;
    std::string line = job.item.label() + " -> " + job.output + ": " + clock(seconds) + ", " +
                       displayNameOf(o.type) + " " + std::to_string(o.format.sampleRate) + " Hz";
    // A type with a quality setting reports that setting at the end of the line in place of a bit
    // depth.
    if (!hasQuality(o.type)) line += " " + std::to_string(o.format.bitsPerSample) + "-bit";
    line += o.format.channels == 1 ? " mono" : " stereo";
    if (hasQuality(o.type))
        line += ", quality " + std::to_string(o.quality >= 0 ? o.quality : defaultQuality(o.type));
    return line;
}

// Works in stages: load, settle the length, open the audio file, render into it, write the
// recorded stream, commit. Every failure returns before the commit it concerns, and the checks on
// the arguments come before a file is opened.
SongOutcome renderSong(const RenderOptions& o, const SongJob& job, const SongProgress& progress) {
    std::string error;
    Engine engine;
    // Set before the load and the loop search, so that the loop is measured with the same model
    // that renders.
    engine.setMutedVoices(o.mutedVoices);
    engine.setSoundModel(o.model);
    LoadedSong song;
    if (!loadForRendering(engine, job.item, o.format, song, error, o.tagEncoding)) {
        SongOutcome outcome = failed(unloadableReason(job.item, error));
        outcome.unloadable = true;
        return outcome;
    }
    const bool isStream = song.kind == PlaybackMode::DspStream;
    // Only the load tells whether the item is a stream, so this argument cannot be refused
    // earlier.
    if (isStream && !job.recordPath.empty()) {
        SongOutcome outcome = failed("--record-dst records from an SPC file, not a DSP stream");
        outcome.badArguments = true;
        return outcome;
    }
    const SpcTag& tag = song.tag;
    const bool rawImage = !isStream && !song.hasSpcHeader;
    std::optional<LoopReport> loop;
    // The search is made only when its result counts: with --seconds, or without --loops, `loop`
    // stays empty and songLength gets a null pointer for it.
    if (o.loops && !o.seconds) loop = findLoop(engine);
    const SongLength length = songLength(isStream ? nullptr : &tag, o.format.sampleRate, o.seconds,
                                         loop ? &*loop : nullptr, o.loops);
    // For example, 68 seconds at 32000 Hz are 2176000 frames, and at 4 bytes for a 16-bit stereo
    // frame 8704000 bytes.
    const uint64_t dataBytes = length.frames * o.format.bytesPerFrame();
    // Tested before the open, so a song too long leaves the output path untouched. It is a bad
    // argument only when the user chose the length; otherwise the song's own length is to blame
    // and the message points to --seconds.
    if (o.type == AudioFileType::Wav && dataBytes > kWavDataLimit) {
        if (o.seconds) {
            SongOutcome outcome = failed("--seconds is too long for a WAV file in this format");
            outcome.badArguments = true;
            return outcome;
        }
        return failed(job.item.label() +
                      ": the song is too long for a WAV file in this format; give --seconds");
    }

    // ID3's year is the date's first four characters.
    const std::string date =
        o.type == AudioFileType::Mp3 ? isoDate(tag.date).value_or(tag.date) : tag.date;
    // One rule for both outputs, the audio file and the recorded stream.
    const Existing existing = o.overwrite ? Existing::Replace : Existing::Keep;
    AudioFileWriter audio;
    audio.setExisting(existing);
    if (!audio.open(job.output, o.type, o.format, audioTagsOf(tag, date), o.quality))
        return failed(audio.error());
    if (o.type == AudioFileType::Wav) audio.reserve(dataBytes);
    DspStreamRecorder recorder;
    uint64_t written = 0;
    bool stopped = false;
    // The callback ends the render by returning false, either for a failed write or for a stop
    // asked by `progress`. `stopped` keeps the two apart, and must be tested first below, since
    // after a stop the writer has no error to report.
    const bool rendered = renderPcm(engine, length, job.recordPath.empty() ? nullptr : &recorder,
                                    [&](const uint8_t* data, size_t size) {
                                        if (!audio.write(data, size)) return false;
                                        // Counted in frames to match `length.frames`: 8192 bytes
                                        // of 16-bit stereo add 2048.
                                        written += size / o.format.bytesPerFrame();
                                        if (progress && !progress(written, length.frames))
                                            stopped = true;
                                        return !stopped;
                                    });
    if (stopped) return failed(job.output + ": stopped");
    if (!rendered) return failed(audio.error());
    OutputFile stream;
    stream.setExisting(existing);
    if (!job.recordPath.empty()) {
        // Taken only now, when the render has passed the whole song through the recorder.
        const std::vector<uint8_t> file = recorder.streamFile();
        if (!stream.open(job.recordPath) || !stream.write(file.data(), file.size()))
            return failed(stream.error());
    }
    // The stream is already written in full here, so a failure to write it returns before the
    // audio file is committed.
    if (!audio.commit()) return failed(audio.error());
    if (!job.recordPath.empty() && !stream.commit()) return failed(stream.error());
    SongOutcome outcome;
    outcome.rendered = true;
    outcome.rawImage = rawImage;
    outcome.frames = written;
    return outcome;
}

} // namespace tonvex
