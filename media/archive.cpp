// SPDX-License-Identifier: MIT
#include "media/archive.h"

#include <algorithm>
#include <clocale>
#include <locale.h>
#include <set>

#include <archive.h>
#include <archive_entry.h>

#include "loaders/file_reader.h"
#include "media/music_set.h"

namespace tonvex {

namespace {

constexpr size_t kBlockBytes = 64 * 1024;

// libarchive turns names stored as Unicode (7z always, ZIP and RAR when flagged) into the
// calling thread's locale, and under "C" it cannot: in a UTF-8 locale for this thread alone
// they come out as UTF-8 whatever the program's locale, and names stored as bytes stay bytes.
class Utf8Names {
  public:
    Utf8Names() {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            locale_ = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
            if (locale_) break;
        }
        if (locale_) previous_ = ::uselocale(locale_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;
    ~Utf8Names() {
        if (!locale_) return;
        ::uselocale(previous_);
        ::freelocale(locale_);
    }

  private:
    locale_t locale_ = static_cast<locale_t>(nullptr);
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

struct Reader {
    archive* reader = nullptr;
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() {
        if (reader) archive_read_free(reader);
    }
};

std::string reasonOf(archive* a, const char* fallback) {
    const char* text = archive_error_string(a);
    return text && *text ? std::string(text) : std::string(fallback);
}

// Only the formats sets come in; no filters, so a compressed tar or a bare gzip is no archive.
ArchiveResult openReader(std::span<const uint8_t> bytes, Reader& a, std::string& error) {
    a.reader = archive_read_new();
    if (!a.reader) {
        error = "out of memory";
        return ArchiveResult::Refused;
    }
    archive_read_support_format_rar(a.reader);
    archive_read_support_format_rar5(a.reader);
    archive_read_support_format_zip(a.reader);
    archive_read_support_format_7zip(a.reader);
    if (archive_read_open_memory(a.reader, bytes.data(), bytes.size()) == ARCHIVE_OK)
        return ArchiveResult::Listed;
    // A format is chosen once a reader has bid for the bytes: a damaged archive, not a music
    // file.
    error = reasonOf(a.reader, "cannot be opened");
    return archive_format(a.reader) != 0 ? ArchiveResult::Refused : ArchiveResult::NotArchive;
}

// Why a member's name is refused, or empty. The name never reaches the file system; these are
// names no real set has, and a ".." or a control character would mislead a caption or a log.
std::string nameProblem(const std::string& name) {
    if (name.empty()) return "empty name";
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // C1 controls (U+0080 to U+009F in UTF-8) drive a terminal as ESC sequences do.
        const bool c1 = c == 0xC2 && i + 1 < name.size() &&
                        static_cast<unsigned char>(name[i + 1]) < 0xA0 &&
                        static_cast<unsigned char>(name[i + 1]) >= 0x80;
        if (c < 0x20 || c == 0x7F || c1) return "control character in its name";
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return "\"..\" in its name";
        start = end + 1;
    }
    return {};
}

// A printable form of a refused name for messages: control characters as '?'.
std::string shown(std::string text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                        (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
        if (c1) text.replace(i, 2, "?");
        if (c < 0x20 || c == 0x7F) text[i] = '?';
    }
    return text;
}

std::string mebibytes(uint64_t bytes) {
    return bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                  : std::to_string(bytes) + " bytes";
}

// One pass over an archive's entries, under the limits.
class Walk {
  public:
    Walk(archive* a, std::stop_token stop, const ArchiveLimits& limits)
        : a_(a), stop_(std::move(stop)), limits_(limits) {}

    // What became of the entry just stepped to.
    enum class Verdict { Music, Other, Skipped };
    struct Entry {
        Verdict verdict = Verdict::Other;
        std::string name, reason;
    };

    // Steps to the next entry; false at the end, or with refused() or limited() set.
    bool next(Entry& e) {
        if (stop_.stop_requested()) {
            refused_ = "stopped";
            return false;
        }
        const int status = archive_read_next_header(a_, &entry_);
        if (status == ARCHIVE_EOF) return false;
        if (status < ARCHIVE_WARN) {
            const std::string reason = reasonOf(a_, "unreadable entry");
            if (archive_read_has_encrypted_entries(a_) > 0)
                refused_ = "encrypted archive";
            else if (reason.find("ncrypt") != std::string::npos)
                refused_ = "encrypted archive: " + reason;
            else
                refused_ = "damaged archive: " + reason;
            return false;
        }
        if (++entries_ > kMaxArchiveEntries) {
            refused_ =
                "more than " + std::to_string(kMaxArchiveEntries) + " entries, more than any set";
            return false;
        }
        judge(status, e);
        return true;
    }

    enum class Read { Whole, TooLarge, Failed };

    // Reads the entry's data into `bytes` (or nowhere), giving up past `limit` bytes; `reason`
    // is set when it cannot be read.
    Read read(std::vector<uint8_t>* bytes, uint64_t limit, uint64_t& total, std::string& reason) {
        uint8_t block[kBlockBytes];
        total = 0;
        for (;;) {
            if (stop_.stop_requested()) {
                refused_ = "stopped";
                return Read::Failed;
            }
            const la_ssize_t n = archive_read_data(a_, block, sizeof block);
            if (n == 0) return Read::Whole;
            if (n < 0) {
                reason = "cannot be read: " + reasonOf(a_, "damaged data");
                if (n == ARCHIVE_FATAL) limited_ = "the rest of the archive cannot be read";
                return Read::Failed;
            }
            total += static_cast<uint64_t>(n);
            if (total > limit) return Read::TooLarge;
            if (bytes) bytes->insert(bytes->end(), block, block + n);
        }
    }

    // Reads a music member's data: null, with `reason` set, when the member is left out, or
    // with limited() set when the archive's music outgrows what one archive may hold.
    SharedBytes readMusic(const std::string& name, bool keep, std::string& reason) {
        const uint64_t limit = memberSizeLimit(name);
        const uint64_t left = limits_.musicBytes - std::min(musicBytes_, limits_.musicBytes);
        auto data = std::make_shared<std::vector<uint8_t>>();
        if (keep && archive_entry_size_is_set(entry_))
            data->reserve(static_cast<size_t>(std::min(declaredSize(), std::min(limit, left))));
        uint64_t total = 0;
        const Read result = read(keep ? data.get() : nullptr, std::min(limit, left), total, reason);
        musicBytes_ += std::min(total, left);
        if (result == Read::TooLarge && total > limit)
            reason = "larger than a music file of its kind can be";
        else if (result == Read::TooLarge)
            limited_ = shown(name) + ": not read, nor what follows: more than " +
                       mebibytes(limits_.musicBytes) + " of music in the archive";
        return result == Read::Whole ? data : nullptr;
    }

    // Passes over what is not kept. In a ZIP it is skipped unread. Elsewhere its data is read,
    // and counted: a solid archive has to decompress it anyway, and libarchive 3.6's 7z reader
    // fails a member after a skip of a multiple of 64 KiB. An encrypted entry cannot be
    // decompressed and is skipped.
    void passOver(const std::string& name) {
        // A ZIP member's data stands on its own: skipping it costs nothing, however large.
        if (archive_entry_is_encrypted(entry_) ||
            (archive_format(a_) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP) {
            if (archive_read_data_skip(a_) == ARCHIVE_FATAL)
                limited_ = "the rest of the archive cannot be read";
            return;
        }
        const uint64_t left = limits_.otherBytes - std::min(otherBytes_, limits_.otherBytes);
        uint64_t total = 0;
        std::string reason;
        const Read result = archive_entry_size_is_set(entry_) && declaredSize() > left
                                ? Read::TooLarge
                                : read(nullptr, left, total, reason);
        otherBytes_ += std::min(total, left);
        if (result == Read::TooLarge)
            limited_ = shown(name) + ": not read, nor what follows: more than " +
                       mebibytes(limits_.otherBytes) + " in the archive that is no music";
    }

    const std::string& refused() const { return refused_; }
    const std::string& limited() const { return limited_; }
    bool stopped() const { return !refused_.empty() || !limited_.empty(); }

  private:
    uint64_t declaredSize() const {
        return static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(entry_), 0));
    }

    void judge(int status, Entry& e) {
        e = Entry{};
        const char* raw = archive_entry_pathname(entry_);
        if (!raw) raw = archive_entry_pathname_utf8(entry_);
        if (!raw) {
            // libarchive's RAR 4 reader takes a block named as the one before it for that
            // member's continuation and gives it no name.
            const bool repeated = archive_format(a_) == ARCHIVE_FORMAT_RAR &&
                                  status == ARCHIVE_OK && !previous_.empty();
            e.name = repeated ? previous_ : "?";
            e.reason = repeated ? "a second member of the same name" : "its name cannot be read";
            e.verdict = repeated && !isMusicFileName(e.name) ? Verdict::Other : Verdict::Skipped;
            return;
        }
        e.name = raw;
        previous_ = e.name;
        if (archive_entry_filetype(entry_) != AE_IFREG || !isMusicFileName(e.name)) return;
        e.reason = nameProblem(e.name);
        if (!e.reason.empty()) {
            e.verdict = Verdict::Skipped;
        } else if (archive_entry_is_encrypted(entry_)) {
            e.verdict = Verdict::Skipped;
            e.reason = "encrypted";
        } else if (archive_entry_size_is_set(entry_) && declaredSize() > memberSizeLimit(e.name)) {
            e.verdict = Verdict::Skipped;
            e.reason = "larger than a music file of its kind can be";
        } else {
            e.verdict = Verdict::Music;
        }
    }

    archive* a_;
    std::stop_token stop_;
    ArchiveLimits limits_;
    archive_entry* entry_ = nullptr;
    size_t entries_ = 0;
    uint64_t otherBytes_ = 0, musicBytes_ = 0;
    std::string previous_;
    std::string refused_, limited_;
};

} // namespace

uint64_t memberSizeLimit(const std::string& name) {
    return lowercaseExtension(name) == "dst" ? kMaxMusicFileBytes : kMaxSpcFileBytes;
}

ArchiveResult readArchive(std::span<const uint8_t> bytes, ArchiveContents& contents,
                          std::string& error, std::stop_token stop, const ArchiveLimits& limits) {
    contents = ArchiveContents{};
    const Utf8Names utf8;
    Reader a;
    if (const ArchiveResult opened = openReader(bytes, a, error); opened != ArchiveResult::Listed)
        return opened;
    Walk walk(a.reader, std::move(stop), limits);
    std::set<std::string> seen;
    Walk::Entry e;
    while (walk.next(e)) {
        if (e.verdict == Walk::Verdict::Music && !seen.insert(e.name).second) {
            e.verdict = Walk::Verdict::Skipped;
            e.reason = "a second member of the same name";
        }
        if (e.verdict == Walk::Verdict::Music) {
            std::string reason;
            if (SharedBytes data = walk.readMusic(e.name, true, reason))
                contents.members.push_back(ArchiveMember{e.name, std::move(data)});
            else if (!reason.empty())
                contents.skipped.push_back(shown(e.name) + ": " + reason);
        } else {
            if (e.verdict == Walk::Verdict::Skipped)
                contents.skipped.push_back(shown(e.name) + ": " + e.reason);
            walk.passOver(e.name);
        }
        if (walk.stopped()) break;
    }
    if (!walk.refused().empty()) {
        error = walk.refused();
        contents = ArchiveContents{};
        return ArchiveResult::Refused;
    }
    if (!walk.limited().empty()) contents.skipped.push_back(walk.limited());
    std::sort(contents.members.begin(), contents.members.end(),
              [](const ArchiveMember& x, const ArchiveMember& y) { return x.name < y.name; });
    return ArchiveResult::Listed;
}

bool readArchiveMember(std::span<const uint8_t> bytes, const std::string& member,
                       SharedBytes& memberBytes, std::string& error) {
    const Utf8Names utf8;
    Reader a;
    if (const ArchiveResult opened = openReader(bytes, a, error); opened != ArchiveResult::Listed) {
        if (opened == ArchiveResult::NotArchive) error = "not an archive";
        return false;
    }
    Walk walk(a.reader, {}, ArchiveLimits{});
    Walk::Entry e;
    while (walk.next(e)) {
        if (e.name == member && e.verdict == Walk::Verdict::Skipped) {
            error = e.reason;
            return false;
        }
        std::string reason;
        if (e.name == member && e.verdict == Walk::Verdict::Music) {
            memberBytes = walk.readMusic(e.name, true, error);
            if (!memberBytes && error.empty()) error = walk.refused() + walk.limited();
            return memberBytes != nullptr;
        }
        if (e.verdict == Walk::Verdict::Music)
            walk.readMusic(e.name, false, reason);
        else
            walk.passOver(e.name);
        if (walk.stopped()) break;
    }
    error = !walk.refused().empty()   ? walk.refused()
            : !walk.limited().empty() ? walk.limited()
                                      : "no such member";
    return false;
}

} // namespace tonvex
