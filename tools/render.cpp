#include "tools/render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/engine.h"
#include "loaders/file_reader.h"
#include "playback/audio_output.h"
#include "tools/dsp_stream_recorder.h"
#include "tools/spc_tag.h"

namespace tonvex {

namespace {

static_assert(std::is_trivially_copyable_v<SoundModule> && std::is_trivially_copyable_v<Snapshot>);

// Scales frames [first, first + count) of a buffer along the linear fade.
void applyFade(uint8_t* data, uint64_t first, uint64_t count, const OutputFormat& format,
               const RenderLength& length) {
    const uint64_t fadeFrames = length.frames - length.fadeStart;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t frame = first + i;
        if (frame < length.fadeStart) continue;
        const int64_t gain = static_cast<int64_t>(length.frames - frame);
        const auto scale = [&](int64_t v) { return v * gain / static_cast<int64_t>(fadeFrames); };
        for (uint32_t c = 0; c < format.channels; ++c) {
            if (format.bitsPerSample == 16) {
                uint8_t* s = data + (i * format.channels + c) * 2;
                const auto v = static_cast<int16_t>(s[0] | s[1] << 8);
                const auto faded = static_cast<uint16_t>(static_cast<int16_t>(scale(v)));
                s[0] = static_cast<uint8_t>(faded);
                s[1] = static_cast<uint8_t>(faded >> 8);
            } else {
                uint8_t* s = data + i * format.channels + c;
                *s = static_cast<uint8_t>(scale(*s - 128) + 128);
            }
        }
    }
}

} // namespace

bool loadForRendering(const std::string& path, const OutputFormat& format) {
    engine::resetToProgramStart();
    engine::applyOutputFormat(format);
    return engine::openMusicFile(path, engine::ExtensionRule::LastDotOfName);
}

RenderLength renderLength(const std::string& path, bool isStream, uint32_t sampleRate,
                          std::optional<double> seconds) {
    RenderLength length;
    if (seconds) {
        length.frames = static_cast<uint64_t>(std::llround(*seconds * sampleRate));
        length.fadeStart = length.frames;
        return length;
    }
    SpcTag tag;
    if (!isStream && readSpcTag(path, tag) && tag.playLength) {
        const uint64_t fade = tag.fadeLength.value_or(0);
        length.fadeStart = *tag.playLength * sampleRate / kTagTicksPerSecond;
        length.frames = (*tag.playLength + fade) * sampleRate / kTagTicksPerSecond;
        return length;
    }
    length.frames = uint64_t{kDefaultRenderSeconds} * sampleRate;
    length.fadeStart = length.frames;
    return length;
}

bool renderPcm(const OutputFormat& format, const RenderLength& length, DspStreamRecorder* recorder,
               const PcmSink& sink) {
    ChunkLayout layout;
    if (!computeChunkLayout(format, layout)) return false;
    std::vector<uint8_t> buffer(layout.bufferBytes);
    if (recorder) recorder->start();
    uint64_t done = 0;
    bool keepGoing = true;
    for (uint64_t b = 0; done < length.frames && keepGoing; ++b) {
        const bool restartAtEnd = b >= kBufferCount;
        uint64_t offset = 0;
        for (int chunk = 0; chunk < kChunksPerBuffer && done + offset < length.frames; ++chunk) {
            renderChunk(buffer.data() + offset * layout.blockAlign, layout, chunk, restartAtEnd);
            offset += chunkFrames(layout, chunk);
            if (recorder) recorder->endChunk();
        }
        const uint64_t frames = std::min<uint64_t>(offset, length.frames - done);
        applyFade(buffer.data(), done, frames, format, length);
        keepGoing = sink(buffer.data(), frames * layout.blockAlign);
        done += frames;
    }
    if (recorder) recorder->stop();
    return keepGoing;
}

std::vector<uint8_t> renderFile(const std::string& path, const OutputFormat& format, double seconds,
                                DspStreamRecorder* recorder) {
    std::vector<uint8_t> pcm;
    if (!loadForRendering(path, format)) return pcm;
    const RenderLength length = renderLength(path, false, format.sampleRate, seconds);
    renderPcm(format, length, recorder, [&pcm](const uint8_t* data, size_t bytes) {
        pcm.insert(pcm.end(), data, data + bytes);
        return true;
    });
    return pcm;
}

} // namespace tonvex
