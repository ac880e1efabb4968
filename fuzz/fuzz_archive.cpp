// Arbitrary bytes as an archive of songs: listed, each music member read under the limits.
#include <string>
#include <vector>

#include "media/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tonvex::ArchiveSource source{"", data, size};
    std::vector<std::string> members, skipped;
    std::string error;
    if (tonvex::listArchive(source, members, skipped, error) != tonvex::ArchiveResult::Listed)
        return 0;
    // Each read opens the archive again; a few members show the reading, more only slow it.
    if (members.size() > 4) members.resize(4);
    for (const std::string& member : members) {
        std::vector<uint8_t> bytes;
        tonvex::readArchiveMember(source, member, bytes, error);
    }
    return 0;
}
