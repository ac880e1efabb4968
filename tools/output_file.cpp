// SPDX-License-Identifier: MIT
#include "tools/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <atomic>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tonvex {

namespace {

// Temporary names the signal handler may remove; plain arrays, as the handler may not allocate.
// A slot is claimed (busy) while its path is copied in, and only then marked for removal, so
// threads can claim slots at once and the handler never reads half a path.
constexpr int kSlots = 160;
constexpr size_t kPathLimit = 4096;
enum : int { kFree, kBusy, kPending };
char pendingPath[kSlots][kPathLimit];
std::atomic<int> slotState[kSlots];
static_assert(std::atomic<int>::is_always_lock_free);

int claimSlot(const std::string& path) {
    if (path.size() >= kPathLimit) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!slotState[i].compare_exchange_strong(expected, kBusy)) continue;
        std::memcpy(pendingPath[i], path.c_str(), path.size() + 1);
        slotState[i].store(kPending);
        return i;
    }
    return -1;
}

void releaseSlot(int slot) {
    if (slot >= 0) slotState[slot].store(kFree);
}

extern "C" void removePendingAndExit(int signal) {
    for (int i = 0; i < kSlots; ++i)
        if (slotState[i].load() == kPending) unlink(pendingPath[i]);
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

bool OutputFile::refuseExisting() {
    error_ = path_ + ": exists already; --overwrite replaces it";
    discard();
    return false;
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
    struct stat any {};
    if (existing_ == Existing::Keep && ::lstat(path.c_str(), &any) == 0) return refuseExisting();
    // A file without a name until it is complete: whatever ends the program, even SIGKILL,
    // leaves nothing behind. Filesystems without unnamed files get a named one instead, as does
    // a system without /proc, through which the file gets its name.
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) return true;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail("cannot create");
    }
    std::string pattern = path + ".partXXXXXX";
    if (!nameTemporary(pattern, [&] { return (fd_ = mkostemp(pattern.data(), O_CLOEXEC)) >= 0; }))
        return fail("cannot create");
    const mode_t mask = umask(0);
    umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0) return fail("cannot set permissions");
    return true;
}

bool OutputFile::nameTemporary(const std::string& name, const std::function<bool()>& create) {
    // Blocks the signals while the name is created and registered, so none can slip between.
    sigset_t block, previous;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    const bool created = create();
    const int saved = errno;
    if (created) {
        temporary_ = name;
        slot_ = claimSlot(temporary_);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = saved;
    return created;
}

void OutputFile::reserve(uint64_t bytes) {
    if (fd_ >= 0 && bytes > 0)
        (void)::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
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
    if (!putInPlace()) return false;
    releaseSlot(slot_);
    slot_ = -1;
    return true;
}

bool OutputFile::putInPlace() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    const auto closeFile = [this] {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    };
    if (temporary_.empty() && existing_ == Existing::Keep) {
        // A link never replaces what is there: the unnamed file takes the name only if it is free.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return errno == EEXIST ? refuseExisting() : fail("cannot write");
        if (closeFile()) return true;
        const int saved = errno;
        ::unlink(path_.c_str());
        errno = saved;
        return fail("cannot write");
    }
    if (temporary_.empty()) {
        // The unnamed file gets a name beside the destination, then takes its place: a link
        // cannot replace an existing file, a rename can.
        for (int attempt = 0; temporary_.empty(); ++attempt) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, ".part%d-%d", static_cast<int>(::getpid()),
                          attempt);
            const std::string name = path_ + suffix;
            if (!nameTemporary(name, [&] {
                    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(),
                                    AT_SYMLINK_FOLLOW) == 0;
                })) {
                if (errno == EEXIST && attempt < 100) continue;
                return fail("cannot write");
            }
        }
    }
    if (!closeFile()) return fail("cannot write");
    if (existing_ == Existing::Keep) {
        if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) !=
            0)
            return errno == EEXIST ? refuseExisting() : fail("cannot rename into place");
    } else if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        return fail("cannot rename into place");
    }
    temporary_.clear();
    return true;
}

void removeTemporaryFilesOnSignal() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, removePendingAndExit);
}

} // namespace tonvex
