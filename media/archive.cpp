#include "media/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "loaders/file_reader.h"
#include "media/music_set.h"

namespace tonvex {

namespace {

// An open archive: libarchive's reader and, for a file, the descriptor it reads.
struct Reader {
    archive* reader = nullptr;
    int fd = -1;

    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() { close(); }
    void close() {
        if (reader) archive_read_free(reader);
        reader = nullptr;
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

constexpr size_t kBlockBytes = 64 * 1024;

std::string reasonOf(archive* a, const char* fallback) {
    const char* text = archive_error_string(a);
    return text && *text ? std::string(text) : std::string(fallback);
}

// Only the formats sets come in; no filters, so a compressed tar or a bare gzip is no archive.
// A FIFO, a device or a folder is no archive: it is never read, so a FIFO cannot block.
void openReader(const ArchiveSource& source, Reader& a, std::string& error, bool& recognised) {
    recognised = false;
    if (!source.data) {
        a.fd = ::open(source.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat info {};
        if (a.fd < 0 || ::fstat(a.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            error = a.fd < 0 ? std::strerror(errno) : "not a regular file";
            a.close();
            return;
        }
    }
    a.reader = archive_read_new();
    if (!a.reader) {
        error = "out of memory";
        a.close();
        return;
    }
    archive_read_support_format_rar(a.reader);
    archive_read_support_format_rar5(a.reader);
    archive_read_support_format_zip(a.reader);
    archive_read_support_format_7zip(a.reader);
    const int opened = source.data ? archive_read_open_memory(a.reader, source.data, source.size)
                                   : archive_read_open_fd(a.reader, a.fd, kBlockBytes);
    if (opened != ARCHIVE_OK) {
        // A format is chosen once a reader has bid for the bytes: a damaged archive, not a
        // music file or a file that cannot be opened.
        recognised = archive_format(a.reader) != 0;
        error = reasonOf(a.reader, "cannot be opened");
        a.close();
        return;
    }
    recognised = true;
}

// Why a member's name is refused, or empty. The name never reaches the file system; these are
// names no real set has, and a ".." or a control character would mislead a caption or a log.
std::string nameProblem(const std::string& name) {
    if (name.empty()) return "empty name";
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return "control character in its name";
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
std::string shown(const char* name) {
    std::string text = name ? name : "";
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

enum class Verdict { Music, Ignored, Skipped };

// Whether the entry is a music member we can read; `reason` set when skipped.
Verdict judge(archive_entry* entry, std::string& name, std::string& reason) {
    const char* raw = archive_entry_pathname(entry);
    if (!raw) raw = archive_entry_pathname_utf8(entry);
    if (!raw) {
        name = "?";
        reason = "its name cannot be read";
        return Verdict::Skipped;
    }
    name = raw;
    if (archive_entry_filetype(entry) != AE_IFREG || !isMusicFileName(name))
        return Verdict::Ignored;
    reason = nameProblem(name);
    if (!reason.empty()) {
        name = shown(raw);
        return Verdict::Skipped;
    }
    if (archive_entry_is_encrypted(entry)) {
        reason = "encrypted";
        return Verdict::Skipped;
    }
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0 &&
        static_cast<uint64_t>(archive_entry_size(entry)) > memberSizeLimit(name)) {
        reason = "larger than a music file of its kind can be";
        return Verdict::Skipped;
    }
    return Verdict::Music;
}

// Steps to the next entry; false at the end or, with `error` set, when the archive is damaged.
bool nextEntry(archive* a, archive_entry*& entry, size_t& count, std::string& error) {
    const int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) return false;
    if (status < ARCHIVE_WARN) {
        const std::string reason = reasonOf(a, "unreadable entry");
        if (archive_read_has_encrypted_entries(a) > 0)
            error = "encrypted archive";
        else if (reason.find("ncrypt") != std::string::npos)
            error = "encrypted archive: " + reason;
        else
            error = "damaged archive: " + reason;
        return false;
    }
    if (++count > kMaxArchiveEntries) {
        error = "more than " + std::to_string(kMaxArchiveEntries) + " entries, more than any set";
        return false;
    }
    return true;
}

} // namespace

uint64_t memberSizeLimit(const std::string& name) {
    return lowercaseExtension(name) == "dst" ? kMaxMusicFileBytes : kMaxSpcFileBytes;
}

ArchiveResult listArchive(const ArchiveSource& source, std::vector<std::string>& members,
                          std::vector<std::string>& skipped, std::string& error) {
    members.clear();
    bool recognised = false;
    Reader a;
    openReader(source, a, error, recognised);
    if (!a.reader) return recognised ? ArchiveResult::Refused : ArchiveResult::NotArchive;

    std::vector<std::string> found, problems;
    std::set<std::string> seen;
    archive_entry* entry = nullptr;
    size_t count = 0;
    error.clear();
    while (nextEntry(a.reader, entry, count, error)) {
        std::string name, reason;
        const Verdict verdict = judge(entry, name, reason);
        if (verdict == Verdict::Music && !seen.insert(name).second) {
            reason = "a second member of the same name";
            problems.push_back(name + ": " + reason);
        } else if (verdict == Verdict::Music) {
            found.push_back(name);
        } else if (verdict == Verdict::Skipped) {
            problems.push_back(name + ": " + reason);
        }
        // Data is skipped unread; the next header follows.
    }
    if (!error.empty()) return ArchiveResult::Refused;
    std::sort(found.begin(), found.end());
    members = std::move(found);
    skipped.insert(skipped.end(), problems.begin(), problems.end());
    return ArchiveResult::Listed;
}

bool readArchiveMember(const ArchiveSource& source, const std::string& member,
                       std::vector<uint8_t>& bytes, std::string& error) {
    bool recognised = false;
    Reader a;
    openReader(source, a, error, recognised);
    if (!a.reader) {
        if (!recognised) error = "not an archive";
        return false;
    }
    archive_entry* entry = nullptr;
    size_t count = 0;
    std::string problem;
    while (nextEntry(a.reader, entry, count, problem)) {
        std::string name, reason;
        const Verdict verdict = judge(entry, name, reason);
        if (name != member || verdict == Verdict::Ignored) continue;
        if (verdict == Verdict::Skipped) {
            error = member + ": " + reason;
            return false;
        }
        // The declared size may lie or be missing: the limit holds for what is really read.
        const uint64_t limit = memberSizeLimit(member);
        std::vector<uint8_t> data;
        if (archive_entry_size_is_set(entry))
            data.reserve(static_cast<size_t>(
                std::min<uint64_t>(static_cast<uint64_t>(archive_entry_size(entry)), limit)));
        uint8_t block[kBlockBytes];
        for (;;) {
            const la_ssize_t n = archive_read_data(a.reader, block, sizeof block);
            if (n == 0) break;
            if (n < 0) {
                error = member + ": " + reasonOf(a.reader, "cannot be read");
                return false;
            }
            if (data.size() + static_cast<size_t>(n) > limit) {
                error = member + ": larger than a music file of its kind can be";
                return false;
            }
            data.insert(data.end(), block, block + n);
        }
        bytes = std::move(data);
        return true;
    }
    error = problem.empty() ? member + ": no such member" : problem;
    return false;
}

} // namespace tonvex
