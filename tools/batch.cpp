// SPDX-License-Identifier: MIT
#include "tools/batch.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "tools/batch_names.h"
#include "tools/output_file.h"
#include "tools/progress_line.h"
#include "tools/render_song.h"
#include "tools/same_file.h"
#include "tools/song_pool.h"

namespace tonvex {

namespace fs = std::filesystem;

namespace {

// The first SIGINT, SIGTERM or SIGHUP asks the batch to stop: no song starts, the running ones
// stop and leave nothing. A second one ends the program at once (output_file's handler).
std::atomic<bool> stopRequested{false};
// Kept so that renderBatch can raise the same signal again once the songs have stopped.
std::atomic<int> stopSignal{0};

// The number is stored before the flag, so a thread that sees stopRequested set also finds the
// signal in stopSignal. Only atomic stores and std::signal calls run here, as a handler may
// interrupt code that holds a lock. The last call replaces this handler for all three signals.
extern "C" void requestStop(int signal) {
    stopSignal.store(signal);
    stopRequested.store(true);
    removeTemporaryFilesOnSignal();
}

void stopOnSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, requestStop);
}

// How far a running song is, for the progress line.
struct SongReport {
    std::atomic<uint64_t> done{0}, total{0}; // frames
};

// Rounds to the nearest second and has no hours field: 59.5 gives "1:00", 3725.4 gives "62:05".
std::string clock(double seconds) {
    const auto s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// lstat looks at the name itself, so a dangling symbolic link counts as existing, just as in
// OutputFile::open when it keeps existing files.
bool exists(const std::string& path) {
    struct stat any {};
    return ::lstat(path.c_str(), &any) == 0;
}

// A file already in the folder is the user's: the song takes the first free "Name (n)" beside
// it, free on disk and among the batch's own names, and a line says so.
void keepExistingFiles(std::vector<std::string>& names, const std::string& extension) {
    // Starts with the whole batch's names, so a renamed song cannot take one that a later song is
    // going to use. Lower case, because names that differ only in case are one file on some
    // systems.
    std::set<std::string> taken;
    for (const std::string& name : names)
        taken.insert(lowercaseAscii(name));
    for (std::string& name : names) {
        if (!exists(name)) continue;
        // Relies on batchOutputNames having ended each name with this extension.
        std::string stem = name.substr(0, name.size() - extension.size());
        // "Title (2)" goes on counting from 3, not to "Title (2) (2)".
        uint64_t n = 2;
        // Matches a stem that ends in one to eight digits in parentheses, few enough that stoull
        // cannot overflow. For "Title (2)", open is 5 and the size 9: the first non-digit from
        // index 7 is the last character, so n becomes 3 and the stem "Title".
        if (const size_t open = stem.rfind(" (");
            open != std::string::npos && stem.back() == ')' && open + 3 < stem.size() &&
            open + 12 > stem.size() &&
            stem.find_first_not_of("0123456789", open + 2) == stem.size() - 1) {
            n = std::stoull(stem.substr(open + 2)) + 1;
            stem.resize(open);
        }
        std::string free;
        for (; free.empty() || taken.count(lowercaseAscii(free)) || exists(free); ++n)
            free = stem + " (" + std::to_string(n) + ")" + extension;
        std::fprintf(stderr, "tonvex-render: %s exists already; this song goes to %s\n",
                     name.c_str(), free.c_str());
        // The file is not on disk yet, so only this entry keeps the next song from choosing the
        // same name.
        taken.insert(lowercaseAscii(free));
        name = free;
    }
}

} // namespace

uint64_t songCost(uint64_t bytes) {
    // A song of size 0, such as one that could not be read, still costs the base of 16 MiB, so 64
    // of them add up to the 1 GiB budget.
    return kSongBaseCost + 2 * bytes;
}

int renderBatch(const RenderOptions& o, const std::vector<MusicItem>& songs, size_t unusable) {
    if (!o.recordPath.empty()) usageExit("--record-dst takes a single song");
    std::error_code error;
    fs::create_directories(o.output, error);
    if (error) return reportFailure(o.output + ": cannot create the folder: " + error.message());
    std::vector<uint64_t> sizes;
    std::vector<std::string> names =
        batchOutputNames(songs, o.output, extensionOf(o.type), &sizes, o.tagEncoding);
    if (!o.overwrite) keepExistingFiles(names, extensionOf(o.type));
    // Runs after keepExistingFiles, so the names compared are those that will be written.
    for (size_t i = 0; i < songs.size(); ++i)
        if (songs[i].member.empty() && sameFile(songs[i].path, names[i]))
            usageExit("an output file would replace the input " + songs[i].path);
    std::vector<uint64_t> costs;
    for (uint64_t size : sizes)
        costs.push_back(songCost(size));

    const auto start = std::chrono::steady_clock::now();
    // Sized once and never grown: each task writes only at its own index, and the callback below
    // keeps a reference to its report.
    std::vector<SongReport> reports(songs.size());
    std::vector<SongOutcome> outcomes(songs.size());
    std::vector<std::atomic<bool>> ended(songs.size());
    std::mutex messagesLock;
    std::deque<std::string> messages; // printed by the watching thread, between bar redraws
    stopOnSignals();
    const auto task = [&](size_t i) {
        const SongJob job{songs[i], names[i], ""};
        SongReport& report = reports[i];
        // Returning false is how a running song learns that it has to stop.
        outcomes[i] = renderSong(o, job, [&report](uint64_t done, uint64_t total) {
            report.done = done;
            report.total = total;
            return !stopRequested;
        });
        if (outcomes[i].rawImage) {
            std::lock_guard<std::mutex> held(messagesLock);
            messages.push_back(rawImageWarning(songs[i]));
        }
        // Once a stop is requested, a song that did not render was most likely just interrupted,
        // so it gets no message of its own.
        if (!outcomes[i].rendered && !stopRequested) {
            std::lock_guard<std::mutex> held(messagesLock);
            messages.push_back(outcomes[i].reason);
        }
        // Set last, after the outcome is stored. From here the bar counts the song as whole, even
        // if it failed halfway.
        ended[i] = true;
    };
    ProgressLine bar(isatty(STDERR_FILENO) == 1);
    const auto watch = [&] {
        {
            // The bar is cleared before the lines are printed, so they don't run into it.
            std::lock_guard<std::mutex> held(messagesLock);
            if (!messages.empty()) bar.clear();
            for (; !messages.empty(); messages.pop_front())
                std::fprintf(stderr, "tonvex-render: %s\n", messages.front().c_str());
        }
        double done = 0;
        size_t finished = 0;
        for (size_t i = 0; i < songs.size(); ++i) {
            if (ended[i]) {
                ++finished;
                done += 1;
            } else if (const uint64_t total = reports[i].total) {
                done += static_cast<double>(reports[i].done) / static_cast<double>(total);
            }
        }
        if (!stopRequested)
            bar.update(songs.empty() ? 1.0 : done / static_cast<double>(songs.size()), finished,
                       songs.size());
    };
    // The outcomes are read without a lock below, so no task may still be running when this
    // returns.
    runSongPool(costs, PoolLimits{o.jobs, kBatchMemoryBudget}, task, watch, stopRequested);
    bar.finish();

    std::vector<size_t> failed;
    size_t rendered = 0;
    for (size_t i = 0; i < songs.size(); ++i) {
        if (outcomes[i].rendered)
            ++rendered;
        else
            failed.push_back(i);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Tested before success, so a signal that arrives during the last song still ends the program
    // by that signal. With the default action restored, the parent process sees a death by signal;
    // the return is reached only if raise comes back.
    if (stopRequested) {
        std::fprintf(stderr, "tonvex-render: stopped; %zu of %zu songs rendered to %s\n", rendered,
                     songs.size(), o.output.c_str());
        const int signal = stopSignal.load();
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return kExitFailure;
    }
    // Unusable inputs make the exit code a failure even when every song rendered. The summary then
    // reads like "0 of 5 songs failed; 2 inputs or members could not be used", with no list after
    // it.
    if (failed.empty() && unusable == 0) {
        if (!o.quiet)
            std::printf("%zu %s rendered to %s in %s\n", songs.size(),
                        songs.size() == 1 ? "song" : "songs", o.output.c_str(),
                        clock(seconds).c_str());
        return 0;
    }
    std::fprintf(stderr, "tonvex-render: %zu of %zu songs failed", failed.size(), songs.size());
    if (unusable) std::fprintf(stderr, "; %zu inputs or members could not be used", unusable);
    std::fputs(failed.empty() ? "\n" : ":\n", stderr);
    for (size_t i : failed)
        std::fprintf(stderr, "  %s\n", outcomes[i].reason.c_str());
    return kExitFailure;
}

} // namespace tonvex
