// SPDX-License-Identifier: MIT
// Arbitrary bytes as an SPC file's tag: read by each encoding, then edited (a long title, a
// length, xid6 fields cleared); an edit that is taken must read back as written.
#include <cstdlib>
#include <string>
#include <vector>

#include "media/spc_tag.h"
#include "media/tag_edit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tonvex;
    for (const TagEncoding e :
         {TagEncoding::Auto, TagEncoding::Utf8, TagEncoding::ShiftJis, TagEncoding::Windows1252})
        parseSpcTag(data, size, e);
    // Short inputs are read as the xid6 block of an otherwise plain file.
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() < 0x10200) {
        std::vector<uint8_t> file(0x10200, 0);
        const char header[] = "SNES-SPC700 Sound File Data v0.30\x1A\x1A\x1A";
        std::copy(header, header + sizeof header - 1, file.begin());
        file.insert(file.end(), bytes.begin(), bytes.end());
        bytes = std::move(file);
    }
    TagEdit edit;
    edit.song = std::string(40, 'x') + "\xE3\x83\x86";
    edit.playLength = 95 * kTagTicksPerSecond + 1;
    edit.officialTitle = "";
    edit.trackNumber = 0;
    std::string error;
    if (!applyTagEdit(bytes, edit, error)) return 0;
    const SpcTag tag = parseSpcTag(bytes.data(), bytes.size(), TagEncoding::Utf8);
    if (tag.song != *edit.song || tag.playLength != edit.playLength || !tag.officialTitle.empty())
        std::abort();
    return 0;
}
