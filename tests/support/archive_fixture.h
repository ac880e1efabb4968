// SPDX-License-Identifier: MIT
// Archives for tests: ZIP and 7z written by libarchive itself, RAR 4 and 5 (stored members) by
// scripts/make-rar-fixture.py, since no free tool writes RAR. Link libarchive to use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <clocale>
#include <cstdlib>
#include <locale.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tonvex::test {

struct Member {
    std::string name;
    std::vector<uint8_t> bytes;
    bool folder = false;
};

enum class ArchiveKind { Zip, SevenZip, Rar4, Rar5 };

inline const char* extensionOf(ArchiveKind kind) {
    switch (kind) {
    case ArchiveKind::Zip: return ".zip";
    case ArchiveKind::SevenZip: return ".7z";
    case ArchiveKind::Rar4: return ".rsn";
    case ArchiveKind::Rar5: return ".rar";
    }
    return "";
}

// libarchive's writers take a name in the thread's locale: a UTF-8 name is written as Unicode
// (ZIP flagged, 7z as always) from a UTF-8 locale; any other bytes go into a ZIP unchanged from
// "C". Set for the lifetime of this object on this thread only.
class WriterLocale {
  public:
    explicit WriterLocale(const std::vector<Member>& members) {
        locale_ = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!locale_) return;
        previous_ = ::uselocale(locale_);
        for (const Member& m : members)
            if (std::mbstowcs(nullptr, m.name.c_str(), 0) == static_cast<size_t>(-1)) {
                ::uselocale(previous_);
                break;
            }
    }
    WriterLocale(const WriterLocale&) = delete;
    WriterLocale& operator=(const WriterLocale&) = delete;
    ~WriterLocale() {
        if (!locale_) return;
        ::uselocale(previous_);
        ::freelocale(locale_);
    }

  private:
    locale_t locale_ = static_cast<locale_t>(nullptr);
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

// Writes `members` in their order to `path`; false when the archive cannot be written. A 7z
// archive is solid: one compressed stream for all members.
inline bool writeArchive(const std::string& path, ArchiveKind kind,
                         const std::vector<Member>& members) {
    if (kind == ArchiveKind::Rar4 || kind == ArchiveKind::Rar5) {
        TempDir staging;
        std::vector<std::string> args = {"/usr/bin/python3",
                                         TONVEX_SOURCE_DIR "/scripts/make-rar-fixture.py"};
        if (kind == ArchiveKind::Rar5) args.push_back("--rar5");
        args.push_back(path);
        for (size_t i = 0; i < members.size(); ++i) {
            const std::string file = staging.file("m" + std::to_string(i));
            writeFile(file, members[i].bytes);
            args.push_back(file + "=" + members[i].name);
        }
        return runProgram(args, staging.path().string()).exitCode == 0;
    }
    const WriterLocale names(members);
    archive* a = archive_write_new();
    if (kind == ArchiveKind::Zip)
        archive_write_set_format_zip(a);
    else
        archive_write_set_format_7zip(a);
    bool good = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
    for (const Member& m : members) {
        if (!good) break;
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, m.name.c_str());
        archive_entry_set_filetype(entry, m.folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, m.folder ? 0755 : 0644);
        archive_entry_set_size(entry, m.folder ? 0 : static_cast<la_int64_t>(m.bytes.size()));
        good = archive_write_header(a, entry) == ARCHIVE_OK;
        if (good && !m.bytes.empty())
            good = archive_write_data(a, m.bytes.data(), m.bytes.size()) ==
                   static_cast<la_ssize_t>(m.bytes.size());
        archive_entry_free(entry);
    }
    good = archive_write_close(a) == ARCHIVE_OK && good;
    archive_write_free(a);
    return good;
}

} // namespace tonvex::test
