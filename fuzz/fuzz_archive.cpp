// SPDX-License-Identifier: MIT
// Arbitrary bytes as an archive of songs: read in one pass under the limits, and the last
// member read again by name as a song of a saved queue would be.
#include <span>
#include <string>

#include "media/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    tonvex::ArchiveContents contents;
    std::string error;
    if (tonvex::readArchive(bytes, contents, error) != tonvex::ArchiveResult::Listed) return 0;
    if (contents.members.empty()) return 0;
    tonvex::SharedBytes member;
    tonvex::readArchiveMember(bytes, contents.members.back().name, member, error);
    return 0;
}
