// Rendering a set of songs: one file per song in a folder, named from the tag, each song in a
// process of its own (the engine holds one module per process), up to N at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/music_set.h"

namespace tonvex {

// `text` cut down to characters safe in a file name on any system: ASCII letters, digits,
// space and - _ . , ( ) ' & + ! #; runs of others become one '_'; no leading or trailing space
// or dot; at most 100 bytes. Empty when nothing is left.
std::string safeFileName(const std::string& text);

// The output names for `items` in `folder`: the tag's song title, or the file's or member's
// name without its extension, made safe, with `extension`; a repeated name gets " (2)", " (3)".
std::vector<std::string> batchOutputNames(const std::vector<MusicItem>& items,
                                          const std::string& folder, const std::string& extension);

struct BatchSong {
    MusicItem item;
    std::string output;
};

// Runs `program` (this program) once per song with `arguments` + "--output=OUTPUT
// [--member=M] -- PATH", at most `jobs` at once. Each run's messages are passed on whole as it
// ends; on a terminal one bar shows the progress of the whole set, fed through a pipe each run
// reports to (its --progress-fd). Returns the songs that failed, as "path" or "path: member".
std::vector<std::string> runBatch(const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  const std::vector<BatchSong>& songs, int jobs);

// A bar on stderr, redrawn only when the percentage changes; shown only on a terminal.
class Progress {
  public:
    explicit Progress(bool shown);
    // `fraction` of the whole done, 0..1.
    void update(double fraction);
    // Clears the bar's line for a message; the next update draws it again.
    void clearLine();
    void finish();

  private:
    bool shown_;
    int last_ = -1;
};

} // namespace tonvex
