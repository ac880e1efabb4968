#include "tools/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tonvex {

namespace {

// Temporary names the signal handler may remove; plain arrays, as the handler may not allocate.
constexpr int kSlots = 4;
constexpr size_t kPathLimit = 4096;
char pendingPath[kSlots][kPathLimit];
volatile sig_atomic_t pendingUsed[kSlots];

int claimSlot(const std::string& path) {
    if (path.size() >= kPathLimit) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (pendingUsed[i]) continue;
        std::memcpy(pendingPath[i], path.c_str(), path.size() + 1);
        pendingUsed[i] = 1;
        return i;
    }
    return -1;
}

void releaseSlot(int slot) {
    if (slot >= 0) pendingUsed[slot] = 0;
}

extern "C" void removePendingAndExit(int signal) {
    for (int i = 0; i < kSlots; ++i)
        if (pendingUsed[i]) unlink(pendingPath[i]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::fail(const char* what) {
    error_ = path_ + ": " + what + ": " + std::strerror(errno);
    discard();
    return false;
}

void OutputFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    releaseSlot(slot_);
    slot_ = -1;
}

bool OutputFile::open(const std::string& path) {
    discard();
    path_ = path;
    // The rename would put a file in place of a device, a FIFO or a socket (a root user's
    // "-o /dev/null" would replace the device): only a regular file or a new name is written.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        error_ = path_ + ": cannot write: " +
                 (S_ISDIR(existing.st_mode) ? "is a folder" : "not a regular file");
        return false;
    }
    std::string pattern = path + ".partXXXXXX";
    // Blocks the signals while the name is created and registered, so none can slip between.
    sigset_t block, previous;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGHUP);
    sigprocmask(SIG_BLOCK, &block, &previous);
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    const int saved = errno;
    if (fd_ >= 0) {
        temporary_ = pattern;
        slot_ = claimSlot(temporary_);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = saved;
    if (fd_ < 0) return fail("cannot create");
    const mode_t mask = umask(0);
    umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0) return fail("cannot set permissions");
    return true;
}

bool OutputFile::write(const void* data, size_t size) {
    if (fd_ < 0) {
        errno = EBADF;
        return fail("cannot write");
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("cannot write");
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool OutputFile::commit() {
    if (fd_ < 0) {
        errno = EBADF;
        return fail("cannot write");
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail("cannot write");
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) return fail("cannot rename into place");
    temporary_.clear();
    releaseSlot(slot_);
    slot_ = -1;
    return true;
}

void removeTemporaryFilesOnSignal() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, removePendingAndExit);
}

} // namespace tonvex
