// SPDX-License-Identifier: MIT
// Files the tools write: created without a name (or, where the filesystem cannot, under a
// temporary name beside the destination) and put in place only when complete, so that a failed
// or interrupted run never leaves a partial file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tonvex {

// What a commit does to a file already at the destination.
enum class Existing { Replace, Keep };

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // An uncommitted file is removed.
    ~OutputFile();

    // From the next open on: with Keep, a destination that exists is refused at open and
    // at commit (a file that appeared meanwhile is kept, the new one dropped). Replace by default.
    void setExisting(Existing existing) { existing_ = existing; }
    // False when the destination exists and is not a regular file (a folder, a device, a FIFO),
    // or exists at all under Existing::Keep.
    bool open(const std::string& path);
    bool write(const void* data, size_t size);
    // Sets aside room for the first `bytes` of the file, as far as the filesystem can: the
    // blocks are then found in one go rather than page by page as the writes come, and a rename
    // over an earlier file need not flush them first. Best effort: a write still reports a full
    // disk.
    void reserve(uint64_t bytes);
    // Closes the file and renames it to its destination.
    bool commit();
    // Why the last call failed, with the path.
    const std::string& error() const { return error_; }
    // The open temporary file, for a library that writes through a descriptor; -1 when closed.
    int descriptor() const { return fd_; }

  private:
    bool fail(const char* what);
    bool refuseExisting();
    // Gives the finished file its destination's name, under the rule of existing_.
    bool putInPlace();
    // Runs `create`, which makes the file `name`, and registers the name for the signal handler.
    bool nameTemporary(const std::string& name, const std::function<bool()>& create);
    void discard();

    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    int slot_ = -1;
    Existing existing_ = Existing::Replace;
    std::string error_;
};

// From now on SIGINT, SIGTERM and SIGHUP remove every uncommitted file's temporary name before
// ending the program, whichever thread made it.
void removeTemporaryFilesOnSignal();

} // namespace tonvex
