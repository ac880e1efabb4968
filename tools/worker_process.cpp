/*
 * Holds both ends of a line-based protocol between a batch and the process rendering one of its
 * songs. The parent starts the program with its progress pipe on descriptor 3, reads that pipe and
 * the child's standard error until both end, then reaps the child and combines its reports with
 * its exit status. The child renders the song and writes a progress line when the percentage
 * changes, followed by lines for the result. A word added on one side has to be added on the
 * other.
 */
#include "tools/worker_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tonvex {

namespace {

// The -1 matters to the loop that polls: poll skips negative descriptors, and the loop ends when
// both are negative.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Reads what is there; false at the end of the pipe.
bool drain(int fd, std::string& into) {
    char block[4096];
    const ssize_t n = ::read(fd, block, sizeof block);
    // An interrupted read or one with nothing ready is not the end of the pipe, so the caller
    // keeps it open.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    into.append(block, static_cast<size_t>(n));
    return true;
}

// "progress DONE TOTAL", "rendered FRAMES", "raw", "failed REASON", one a line.
void readReport(std::string& pending, WorkerReport& report, SongOutcome& outcome) {
    // Only complete lines are taken. If a read ends in "rendered 12", the text stays in pending
    // until a later read brings the rest and its newline.
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        const std::string line = pending.substr(0, end);
        unsigned long long a = 0, b = 0;
        if (std::sscanf(line.c_str(), "progress %llu %llu", &a, &b) == 2) {
            report.done = a;
            report.total = b;
        } else if (std::sscanf(line.c_str(), "rendered %llu", &a) == 1) {
            outcome.rendered = true;
            outcome.frames = a;
        } else if (line == "raw") {
            outcome.rawImage = true;
        } else if (line.rfind("failed ", 0) == 0) {
            outcome.reason = line.substr(7);
        } else if (line == "unloadable") {
            outcome.unloadable = true;
        }
    }
}

bool writeLine(int fd, const std::string& line) {
    const std::string text = line + "\n";
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

} // namespace

SongOutcome runWorkerProcess(const std::string& program, const std::vector<std::string>& arguments,
                             const SongJob& job, WorkerReport& report,
                             const std::atomic<bool>& stop) {
    SongOutcome outcome;
    // The 3 must match the descriptor that the spawn actions below set up for the progress pipe.
    std::vector<std::string> args = {program, "--progress-fd", "3"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // Joined to their options, so that a value starting with '-' stays a value.
    args.push_back("--output=" + job.output);
    if (!job.item.member.empty()) args.push_back("--member=" + job.item.member);
    args.insert(args.end(), {"--", job.item.path});
    int err[2], progress[2];
    // Close-on-exec keeps these descriptors out of the child, and out of children started by other
    // threads meanwhile. A stray copy of a write end would hold the pipe open after this child has
    // gone, and the reading loop would not see its end.
    if (::pipe2(err, O_CLOEXEC) != 0) {
        outcome.reason = job.item.label() + ": cannot start a process: " + std::strerror(errno);
        return outcome;
    }
    if (::pipe2(progress, O_CLOEXEC) != 0) {
        outcome.reason = job.item.label() + ": cannot start a process: " + std::strerror(errno);
        ::close(err[0]);
        ::close(err[1]);
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, progress[1], 3);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // argv must end in a null pointer. The others point into the strings of args, which must stay
    // unchanged until the spawn.
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent gives up its own write ends here as well; while it held them, neither pipe could
    // reach its end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    ::close(progress[1]);
    int errFd = err[0], progressFd = progress[0];
    if (spawned != 0) {
        closeFd(errFd);
        closeFd(progressFd);
        // posix_spawn returns the error number itself, so errno is not used here.
        outcome.reason = job.item.label() + ": cannot start a process: " + std::strerror(spawned);
        return outcome;
    }
    std::string messages, pending;
    bool killed = false;
    // Both pipes are read in one loop, so the child cannot block on a full one while the parent
    // waits on the other. The 100 ms limit on poll lets stop be noticed when the child is silent.
    while (errFd >= 0 || progressFd >= 0) {
        if (stop && !killed) {
            ::kill(pid, SIGTERM);
            // The signal is sent once; the loop then goes on reading until the child's pipes
            // close.
            killed = true;
        }
        pollfd fds[2] = {{errFd, POLLIN, 0}, {progressFd, POLLIN, 0}};
        if (::poll(fds, 2, 100) < 0 && errno != EINTR) break;
        // Any event leads to a read, including a hang-up without data, and that read is what finds
        // the end.
        if (fds[0].revents && !drain(errFd, messages)) closeFd(errFd);
        if (fds[1].revents && !drain(progressFd, pending)) closeFd(progressFd);
        readReport(pending, report, outcome);
    }
    closeFd(errFd);
    closeFd(progressFd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool good = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // A "rendered" line is not enough: the child may still fail after writing it, so success also
    // needs exit status 0.
    if (!good) outcome.rendered = false;
    // The child's own "failed" reason comes first, then what it wrote to standard error, then the
    // signal that ended it, and last a general message.
    if (!good && outcome.reason.empty()) {
        while (!messages.empty() && messages.back() == '\n')
            messages.pop_back();
        outcome.reason = !messages.empty()     ? messages
                         : WIFSIGNALED(status) ? job.item.label() + ": the render ended by " +
                                                     strsignal(WTERMSIG(status))
                                               : job.item.label() + ": the render ended abnormally";
    }
    return outcome;
}

int serveAsWorker(const RenderOptions& o, const SongJob& job) {
    // The batch's end, however it comes, ends this copy too: its signal handler then removes what
    // it has not finished.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // With SIGPIPE ignored, a write to a pipe the parent has closed returns an error instead of
    // ending the process; the progress callback then returns false and the song stops.
    std::signal(SIGPIPE, SIG_IGN);
    const int fd = o.progressFd;
    // No percentage reaches 101, so the first call is reported even at 0. With a total of 200000
    // frames the next line comes at 2000, the first count that makes 1 percent.
    uint64_t lastPercent = 101;
    const SongOutcome outcome = renderSong(o, job, [&](uint64_t done, uint64_t total) {
        const uint64_t percent = total ? done * 100 / total : 100;
        if (percent == lastPercent) return true;
        lastPercent = percent;
        return writeLine(fd, "progress " + std::to_string(done) + " " + std::to_string(total));
    });
    if (outcome.rawImage) writeLine(fd, "raw");
    if (outcome.unloadable) writeLine(fd, "unloadable");
    if (!outcome.rendered) {
        writeLine(fd, "failed " + outcome.reason);
        // Bad arguments have no line of their own in the protocol; only the exit code tells them
        // from other failures.
        return outcome.badArguments ? kExitUsage : kExitFailure;
    }
    writeLine(fd, "rendered " + std::to_string(outcome.frames));
    return 0;
}

} // namespace tonvex
