#include "tools/batch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/engine.h"
#include "media/spc_tag.h"

extern char** environ;

namespace tonvex {

namespace {

bool safeCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr(" -_.,()'&+!#", c) != nullptr;
}

std::string stem(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base;
}

// A song's run: its process and the read ends of its stderr and progress pipes.
struct Running {
    pid_t pid = -1;
    int errFd = -1, progressFd = -1;
    size_t song = 0;
    std::string messages, partial;
    double fraction = 0;
};

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Reads what is there; false at the end of the pipe.
bool drain(int fd, std::string& into) {
    char block[4096];
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    into.append(block, static_cast<size_t>(n));
    return true;
}

// 0, or the reason (an errno value) the run could not be started.
int startRun(const std::string& program, std::vector<std::string> args, Running& run) {
    int err[2], progress[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return errno;
    if (::pipe2(progress, O_CLOEXEC) != 0) {
        const int reason = errno;
        ::close(err[0]);
        ::close(err[1]);
        return reason;
    }
    args.insert(args.begin(), {program, "--progress-fd", "3"});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, progress[1], 3);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&run.pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    ::close(progress[1]);
    run.errFd = err[0];
    run.progressFd = progress[0];
    if (spawned == 0) return 0;
    closeFd(run.errFd);
    closeFd(run.progressFd);
    run.pid = -1;
    return spawned;
}

// The last complete "done total" line of a run's progress.
void readProgress(Running& run) {
    size_t end;
    while ((end = run.partial.find('\n')) != std::string::npos) {
        unsigned long long done = 0, total = 0;
        if (std::sscanf(run.partial.c_str(), "%llu %llu", &done, &total) == 2 && total > 0)
            run.fraction = static_cast<double>(done) / static_cast<double>(total);
        run.partial.erase(0, end + 1);
    }
}

} // namespace

std::string safeFileName(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (safeCharacter(c))
            out += c;
        else if (out.empty() || out.back() != '_')
            out += '_';
    }
    const auto trimmed = [](char c) { return c == ' ' || c == '.' || c == '_'; };
    while (!out.empty() && trimmed(out.front()))
        out.erase(out.begin());
    if (out.size() > 100) out.resize(100);
    while (!out.empty() && trimmed(out.back()))
        out.pop_back();
    return out;
}

std::vector<std::string> batchOutputNames(const std::vector<MusicItem>& items,
                                          const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    std::map<std::string, int> used;
    for (const MusicItem& item : items) {
        std::shared_ptr<const std::vector<uint8_t>> bytes;
        std::string error, name;
        if (readMusicItem(item, bytes, error)) {
            LoadedSong song;
            describeSpcBytes(*bytes, song);
            if (song.tag.id666 != Id666Layout::None || song.tag.hasXid6)
                name = safeFileName(song.tag.song);
        }
        if (name.empty()) name = safeFileName(stem(item.name()));
        if (name.empty()) name = "song";
        const int n = ++used[lowercaseAscii(name)];
        if (n > 1) name += " (" + std::to_string(n) + ")";
        std::string path = folder;
        if (!path.empty() && path.back() != '/') path += '/';
        names.push_back(path + name + extension);
    }
    return names;
}

std::vector<std::string> runBatch(const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  const std::vector<BatchSong>& songs, int jobs) {
    std::vector<std::string> failed;
    std::vector<Running> running;
    Progress bar(isatty(STDERR_FILENO) == 1);
    size_t next = 0, finished = 0;
    while (next < songs.size() || !running.empty()) {
        while (next < songs.size() && static_cast<int>(running.size()) < jobs) {
            std::vector<std::string> args = arguments;
            // Joined to their options, so that a value starting with '-' stays a value.
            args.push_back("--output=" + songs[next].output);
            if (!songs[next].item.member.empty())
                args.push_back("--member=" + songs[next].item.member);
            args.insert(args.end(), {"--", songs[next].item.path});
            Running run;
            run.song = next;
            if (const int reason = startRun(program, args, run); reason == 0) {
                running.push_back(std::move(run));
            } else {
                bar.clearLine();
                std::fprintf(stderr, "tonvex-render: %s: cannot start a process: %s\n",
                             songs[next].item.label().c_str(), std::strerror(reason));
                failed.push_back(songs[next].item.label());
                ++finished;
            }
            ++next;
        }
        std::vector<pollfd> fds;
        for (const Running& run : running)
            for (int fd : {run.errFd, run.progressFd})
                if (fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
        if (!fds.empty() && ::poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) break;
        for (Running& run : running) {
            for (const pollfd& p : fds) {
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                if (p.fd == run.errFd && !drain(run.errFd, run.messages)) closeFd(run.errFd);
                if (p.fd == run.progressFd && !drain(run.progressFd, run.partial))
                    closeFd(run.progressFd);
            }
            readProgress(run);
        }
        for (auto it = running.begin(); it != running.end();) {
            if (it->errFd >= 0 || it->progressFd >= 0) {
                ++it;
                continue;
            }
            int status = 0;
            while (::waitpid(it->pid, &status, 0) < 0 && errno == EINTR) {
            }
            const bool good = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (!it->messages.empty() || !good) bar.clearLine();
            std::fputs(it->messages.c_str(), stderr);
            if (!good) {
                if (it->messages.empty())
                    std::fprintf(stderr, "tonvex-render: %s: the render ended abnormally\n",
                                 songs[it->song].item.label().c_str());
                failed.push_back(songs[it->song].item.label());
            }
            ++finished;
            it = running.erase(it);
        }
        double done = static_cast<double>(finished);
        for (const Running& run : running)
            done += run.fraction;
        bar.update(songs.empty() ? 1.0 : done / static_cast<double>(songs.size()));
    }
    bar.finish();
    return failed;
}

Progress::Progress(bool shown) : shown_(shown) {}

void Progress::update(double fraction) {
    if (!shown_) return;
    const int percent = static_cast<int>(std::min(1.0, std::max(0.0, fraction)) * 100);
    if (percent == last_) return;
    last_ = percent;
    char bar[41];
    const int filled = percent * 40 / 100;
    std::memset(bar, '#', static_cast<size_t>(filled));
    std::memset(bar + filled, '.', static_cast<size_t>(40 - filled));
    bar[40] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
    if (percent == 100) std::fputc('\n', stderr);
}

void Progress::clearLine() {
    if (shown_ && last_ >= 0 && last_ < 100) std::fputs("\r\033[K", stderr);
    last_ = -1;
}

void Progress::finish() {
    if (shown_ && last_ >= 0 && last_ < 100) std::fputc('\n', stderr);
    last_ = 100;
}

} // namespace tonvex
