// SPDX-License-Identifier: MIT
// Reading music files from outside (or from memory, for a member of an archive): only regular files
// are opened, never blocking (a FIFO or a device is refused before it is read), and no read goes
// past what the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/file_names.h"

namespace tonvex {

class FileReader {
  public:
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    // Opens `path` for reading if it is a regular file that can be read; otherwise failure()
    // says why: "is a folder", "not a regular file", or the system's reason ("No such file or
    // directory", "Permission denied", ...).
    bool open(const std::string& path);
    const std::string& failure() const { return failure_; }
    // Reads from `bytes` instead, which must outlive the reader.
    void openBytes(std::span<const uint8_t> bytes);
    void close();

    // Reads up to `size` bytes at `offset`; returns how many were read (fewer at the end).
    size_t readAt(uint64_t offset, void* destination, size_t size);
    uint64_t size() const { return size_; }

  private:
    int fd_ = -1;
    std::span<const uint8_t> bytes_;
    uint64_t size_ = 0;
    std::string failure_;
};

} // namespace tonvex
