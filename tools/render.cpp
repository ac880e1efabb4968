// SPDX-License-Identifier: MIT
#include "tools/render.h"

#include <algorithm>

#include "engine/dsp_stream_recorder.h"

namespace tonvex {

// Loads a song into the engine and pulls its PCM out through a sink, buffer by buffer.
// loadForRendering comes first, since renderPcm sizes its buffer from the format set there;
// renderFile chains the two and gathers the bytes in memory.
bool loadForRendering(Engine& engine, const MusicItem& item, const OutputFormat& format,
                      LoadedSong& song, std::string& error, TagEncoding encoding) {
    engine.resetToProgramStart();
    engine.applyOutputFormat(format);
    return loadMusicItem(engine, item, ExtensionRule::LastDotOfName, song, error, encoding);
}

bool renderPcm(Engine& engine, const SongLength& length, DspStreamRecorder* recorder,
               const PcmSink& sink) {
    engine.setSongEnd(length);
    engine.recordDspStream(recorder);
    // A quarter of a second at a time, as the audio output hands it out.
    const OutputFormat& format = engine.outputFormat();
    // With 4-byte frames at 32000 Hz this is 4 * 8000 = 32000 bytes; the minimum of one frame
    // keeps the buffer from being empty at rates below 4 Hz.
    std::vector<uint8_t> buffer(format.bytesPerFrame() * std::max(format.sampleRate / 4, 1u));
    bool keepGoing = true;
    while (keepGoing) {
        const size_t bytes = engine.render(buffer);
        // The end of the song leaves keepGoing true, so a false result means that the sink stopped
        // the render.
        if (bytes == 0) break;
        keepGoing = sink(buffer.data(), bytes);
    }
    // The recorder belongs to the caller, so the engine is detached from it before returning.
    engine.recordDspStream(nullptr);
    engine.setSongEnd(std::nullopt);
    return keepGoing;
}

std::vector<uint8_t> renderFile(Engine& engine, const std::string& path, const OutputFormat& format,
                                double seconds, DspStreamRecorder* recorder) {
    std::vector<uint8_t> pcm;
    std::string ignored;
    LoadedSong song;
    if (!loadForRendering(engine, MusicItem{path, {}}, format, song, ignored)) return pcm;
    const SongLength length = songLength(nullptr, format.sampleRate, seconds);
    renderPcm(engine, length, recorder, [&pcm](const uint8_t* data, size_t bytes) {
        pcm.insert(pcm.end(), data, data + bytes);
        return true;
    });
    return pcm;
}

} // namespace tonvex
