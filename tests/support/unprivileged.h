// SPDX-License-Identifier: MIT
// Runs part of a test as a user without root, for files that user cannot read or write: root
// reads and writes them all. Under root the part runs in a child process that has changed to
// uid and gid 65534; otherwise it runs in place.
#pragma once

#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tonvex::test {

// What runWithoutRoot gives when root cannot be given up here; tests then skip.
inline constexpr int kCannotDropRoot = 77;

// `body`'s result (an exit status: 0 for success), kCannotDropRoot, or -1 when the child did
// not exit normally. What the child changes stays in the child; the directories it needs must
// be open to everyone.
inline int runWithoutRoot(const std::function<int()>& body) {
    if (::geteuid() != 0) return body();
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(kCannotDropRoot);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

} // namespace tonvex::test
