#include "tools/render.h"

#include <algorithm>
#include <type_traits>

#include "engine/engine.h"
#include "playback/audio_output.h"
#include "tools/dsp_stream_recorder.h"

namespace tonvex {

namespace {

static_assert(std::is_trivially_copyable_v<SoundModule> && std::is_trivially_copyable_v<Snapshot>);

} // namespace

bool loadForRendering(const MusicItem& item, const OutputFormat& format, LoadedSong& song,
                      std::string& error) {
    engine::resetToProgramStart();
    engine::applyOutputFormat(format);
    return loadMusicItem(item, engine::ExtensionRule::LastDotOfName, song, error);
}

bool renderPcm(const OutputFormat& format, const SongLength& length, DspStreamRecorder* recorder,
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
    std::string ignored;
    LoadedSong song;
    if (!loadForRendering(MusicItem{path, {}}, format, song, ignored)) return pcm;
    const SongLength length = songLength(nullptr, format.sampleRate, seconds);
    renderPcm(format, length, recorder, [&pcm](const uint8_t* data, size_t bytes) {
        pcm.insert(pcm.end(), data, data + bytes);
        return true;
    });
    return pcm;
}

} // namespace tonvex
