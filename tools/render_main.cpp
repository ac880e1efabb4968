// SPDX-License-Identifier: MIT
// tonvex-render: renders music files, archives of them and folders to audio files on the
// player's engine, or prints their tags.
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/engine.h"
#include "media/music_set.h"
#include "media/playlist_file.h"
#include "tools/batch.h"
#include "tools/output_file.h"
#include "tools/progress_line.h"
#include "tools/render_options.h"
#include "tools/render_song.h"
#include "tools/same_file.h"
#include "tools/song_info.h"

using namespace tonvex;
namespace fs = std::filesystem;

namespace {

// No output may be an input or the other output, however the paths are written.
void refuseOverwritingInputs(const RenderOptions& o) {
    if (o.output != "-" && !o.recordPath.empty() && sameFile(o.output, o.recordPath))
        usageExit("the audio file and the DSP stream need different names");
    for (const std::string& input : o.inputs)
        for (const std::string& output : {o.output, o.recordPath})
            if (!output.empty() && output != "-" && sameFile(input, output))
                usageExit("an output file would replace the input " + input);
}

// A single output replaces no file unless asked (what is no file gets its own error when
// written); a batch picks free names instead.
void refuseReplacing(const RenderOptions& o) {
    if (o.overwrite || o.toFolder) return;
    for (const std::string& output : {o.output, o.recordPath}) {
        struct stat existing {};
        if (!output.empty() && output != "-" && ::stat(output.c_str(), &existing) == 0 &&
            S_ISREG(existing.st_mode))
            usageExit(output + ": exists already; --overwrite replaces it");
    }
}

int renderOne(const RenderOptions& o, const MusicItem& item) {
    const SongJob job{item, o.output, o.recordPath};
    ProgressLine bar(isatty(STDERR_FILENO) == 1);
    const SongOutcome outcome = renderSong(o, job, [&bar](uint64_t done, uint64_t total) {
        bar.update(total ? static_cast<double>(done) / static_cast<double>(total) : 1.0);
        return true;
    });
    bar.finish();
    if (outcome.rawImage)
        std::fprintf(stderr, "tonvex-render: %s\n", rawImageWarning(item).c_str());
    if (outcome.badArguments) usageExit(outcome.reason);
    if (outcome.unloadable) return unableToLoad(item, outcome.reason);
    if (!outcome.rendered) return reportFailure(outcome.reason);
    // The audio may be on standard output: the line then goes with the messages.
    if (!o.quiet)
        std::fprintf(o.output == "-" ? stderr : stdout, "%s\n",
                     doneLine(o, job, outcome.frames).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Archive member names decode through the locale (the user's, not "C").
    std::setlocale(LC_ALL, "");
    const RenderOptions o = parseRenderOptions(argc, argv);
    removeTemporaryFilesOnSignal();
    if (o.info) return printSongInfo(o);
    // Before any file is opened: a closed descriptor 1 would be the next file's, and the WAV
    // would be copied onto itself.
    if (o.output == "-" && ::fcntl(STDOUT_FILENO, F_GETFD) < 0)
        return reportFailure("standard output is closed");
    refuseOverwritingInputs(o);

    std::vector<std::string> problems;
    const std::vector<MusicItem> songs =
        o.member.empty() ? expandInputsAndPlaylists(o.inputs, problems)
                         : std::vector<MusicItem>{MusicItem{o.inputs[0], o.member}};
    for (const std::string& problem : problems)
        std::fprintf(stderr, "tonvex-render: %s\n", problem.c_str());
    if (songs.empty())
        return problems.empty() ? reportFailure(o.inputs[0] + ": no music files") : kExitFailure;
    if (o.toFolder) return renderBatch(o, songs, problems.size());
    if (songs.size() > 1)
        usageExit("the inputs hold " + std::to_string(songs.size()) +
                  " songs: give a folder as -o DIR or one song with --member");
    refuseReplacing(o);
    return renderOne(o, songs[0]);
}
