// SPDX-License-Identifier: MIT
// Rendering a music file to PCM on the player's engine, without an audio device: buffer by
// buffer through the same driver the audio callback uses, so the PCM is what the player plays.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "media/music_set.h"
#include "media/song_length.h"

namespace tonvex {

class DspStreamRecorder;

// Loads `item` as File > Open does (the loader chosen by its extension; an archive's member read
// into memory) into a module set back to its program-start state, so that no render depends on
// an earlier one in the same process, with the mixer set up for `format` before the snapshot
// is restored; `song` says what was loaded. False, with `error` set, when it cannot be opened.
// `format` must be one computeChunkLayout accepts; the tag's text is read by `encoding`.
bool loadForRendering(Engine& engine, const MusicItem& item, const OutputFormat& format,
                      LoadedSong& song, std::string& error,
                      TagEncoding encoding = TagEncoding::Auto);

// Renders `length` after loadForRendering, 250 ms at a time: the first four buffers as the
// player's pre-fill (a stream rewinds at its end without restoring), the rest as its callback.
// Each buffer, faded and cut to the length, goes to `sink`, which returns false to stop (then
// renderPcm returns false). A recorder, when given, closes one frame per chunk.
using PcmSink = std::function<bool(const uint8_t* data, size_t bytes)>;
bool renderPcm(Engine& engine, const SongLength& length, DspStreamRecorder* recorder,
               const PcmSink& sink);

// Convenience for tests and benchmarks: `seconds` of `path` (no fade) in memory; empty when the
// file cannot be opened.
std::vector<uint8_t> renderFile(Engine& engine, const std::string& path, const OutputFormat& format,
                                double seconds, DspStreamRecorder* recorder = nullptr);

} // namespace tonvex
