// SPDX-License-Identifier: MIT
#include "support/run_program.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts programs with posix_spawn, collects their output and exit status, and looks into running
// ones through /proc. The children get this process's environment, so a variable set by a test
// reaches them. runProgram sends output to files and reads them after the program has ended, while
// runOnTerminal has to read as the program runs. A pid from startProgram must be handed to
// finishProgram once, or the ended child stays a zombie.
extern char** environ;

namespace tonvex::test {

namespace {

// Starts `args` with `actions` done in the child; -1 when it cannot be started.
pid_t spawn(const std::vector<std::string>& args, const posix_spawn_file_actions_t& actions) {
    // The pointers borrow from `args`, which outlives the call; the null entry marks the end of
    // the list.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // There is no PATH search, so args[0] has to be a path. The pid is set back to -1 because its
    // value is unspecified after a failure.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    return pid;
}

} // namespace

std::string slurp(const std::string& path) {
    // Plain reads: a /proc file of a process that ends meanwhile fails with ESRCH, which a
    // stream reports by throwing.
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened looks the same to the caller as an empty one.
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        // A signal interrupted the read before it delivered anything: try again.
        if (n < 0 && errno == EINTR) continue;
        // Drops what was read so far, so a caller does not take half a file for a whole one.
        if (n < 0) {
            text.clear();
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

pid_t startProgram(const std::vector<std::string>& args, const std::string& outPath,
                   const std::string& errPath) {
    posix_spawn_file_actions_t actions;
    // These actions run in the child, in the order added, and leave the test's own descriptors
    // alone.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t pid = spawn(args, actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void finishProgram(pid_t pid, ProgramResult& result) {
    int status = 0;
    // The sign is checked first because waitpid(-1) would wait for any child of the test. A
    // program that was not started leaves `result` at its defaults, exit code -1 and signal 0.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

ProgramResult runProgram(const std::vector<std::string>& args, const std::string& scratch) {
    const std::string outPath = scratch + "/stdout.txt", errPath = scratch + "/stderr.txt";
    ProgramResult result;
    // Waiting before reading cannot deadlock: the output goes to files, which do not fill up like
    // a pipe without a reader.
    finishProgram(startProgram(args, outPath, errPath), result);
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
}

ProgramResult runOnTerminal(const std::vector<std::string>& args) {
    ProgramResult result;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, slave, STDERR_FILENO);
    // The child needs only the slave end; the master stays with the test, which reads from it.
    posix_spawn_file_actions_addclose(&actions, master);
    const pid_t pid = spawn(args, actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    // The test's own slave descriptor had to be closed before this loop: while it is open, the
    // master would not report the end of output.
    char buffer[4096];
    if (pid >= 0) // ends with an error (EIO) once the program and its children have closed it
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            result.err.append(buffer, static_cast<size_t>(n));
    ::close(master);
    // The wait comes after the reading, since a program that fills the terminal's buffer blocks
    // until someone reads.
    finishProgram(pid, result);
    return result;
}

std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    // Processes come and go while /proc is read: errors end the walk, they throw nothing.
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Only the entries of /proc made of digits are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
        const std::string stat = slurp(it->path().string() + "/stat");
        // Searching from the end finds the parenthesis that closes the name: "42 (a) b) S 7" gives
        // state S and parent 7.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid)
            children.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return children;
}

size_t openFilesIn(pid_t pid, const std::string& folder) {
    size_t count = 0;
    // Covers one generation: the children of these children are not searched.
    std::vector<pid_t> processes = childrenOf(pid);
    processes.push_back(pid);
    std::error_code missing;
    // The links in /proc name resolved paths, so the folder is resolved too. The closing slash
    // keeps /tmp/a from matching /tmp/ab.
    const std::string prefix = std::filesystem::weakly_canonical(folder, missing).string() + "/";
    for (pid_t p : processes) {
        std::error_code error;
        const std::string fds = "/proc/" + std::to_string(p) + "/fd";
        for (std::filesystem::directory_iterator it(fds, error), end; !error && it != end;
             it.increment(error)) {
            std::error_code unreadable;
            const std::string target = std::filesystem::read_symlink(it->path(), unreadable);
            // Counts descriptors, so a file opened twice counts twice. An unnamed temporary file
            // matches as well, as its link still begins with the folder.
            if (!unreadable && target.rfind(prefix, 0) == 0) ++count;
        }
    }
    return count;
}

bool waitUntilGone(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // A zombie whose parent is gone counts as gone: nothing may reap it here.
    const auto alive = [pid] {
        const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        // The state stands two characters after the parenthesis: in "42 (x) Z" they are at 5 and
        // 7. An unreadable stat file yields an empty text, which means gone.
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    };
    // The state is looked at before the clock, so a process that has already gone gives true even
    // with zero seconds.
    while (alive()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace tonvex::test
