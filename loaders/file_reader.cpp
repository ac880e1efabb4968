// SPDX-License-Identifier: MIT
#include "loaders/file_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tonvex {

// Gives the loaders one positioned read over either an open file or a caller's span. The
// descriptor decides which: while fd_ is -1, readAt copies from bytes_, otherwise it reads the
// file. Both ways of opening call close first, so a reader holds one source at a time.
FileReader::~FileReader() {
    close();
}

bool FileReader::open(const std::string& path) {
    close();
    failure_.clear();
    const auto fail = [&](std::string why) {
        failure_ = std::move(why);
        return false;
    };
    // A NUL inside the string would end the path early at c_str(), and a different file would be
    // checked and opened.
    if (path.empty() || path.find('\0') != std::string::npos) return fail(std::strerror(ENOENT));
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail(std::strerror(errno));
    if (S_ISDIR(info.st_mode)) return fail("is a folder");
    if (!S_ISREG(info.st_mode)) return fail("not a regular file");
    // O_NONBLOCK: should the path be swapped for a FIFO after the check, open must not wait.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail(std::strerror(errno));
    // The path may name something else by now, so the descriptor itself is checked, and size_
    // comes from this second look.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(info.st_size);
    return true;
}

void FileReader::openBytes(std::span<const uint8_t> bytes) {
    close();
    bytes_ = bytes;
    size_ = bytes.size();
}

void FileReader::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    bytes_ = {};
    size_ = 0;
}

size_t FileReader::readAt(uint64_t offset, void* destination, size_t size) {
    if (fd_ < 0) {
        // Testing the offset first keeps the subtraction below from wrapping: of 10 bytes, offset
        // 8 yields at most 2 and offset 10 none.
        if (offset >= bytes_.size()) return 0;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size, bytes_.size() - offset));
        std::memcpy(destination, bytes_.data() + offset, n);
        return n;
    }
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(destination);
    while (done < size) {
        const ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // end of file, or a read error: keep what was read
        done += static_cast<size_t>(n);
    }
    return done;
}

} // namespace tonvex
