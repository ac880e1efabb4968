// SPDX-License-Identifier: MIT
#include "media/music_set.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "loaders/file_reader.h"
#include "loaders/loaders.h"
#include "media/archive.h"

namespace tonvex {

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

std::string MusicItem::name() const {
    return member.empty() ? fileNameOf(path) : member;
}

std::string MusicItem::label() const {
    return member.empty() ? path : path + ": " + member;
}

bool isArchiveFileName(const std::string& name) {
    const std::string extension = lowercaseExtension(name);
    return extension == "rsn" || extension == "rar" || extension == "zip" || extension == "7z";
}

bool isMusicFileName(const std::string& name) {
    const std::string extension = lowercaseExtension(name);
    if (extension == "spc" || extension == "dst") return true;
    // Exactly three characters: "sp" and "sp10" are no music names.
    return extension.size() == 3 && extension[0] == 's' && extension[1] == 'p' &&
           extension[2] >= '0' && extension[2] <= '9';
}

namespace {

// A file's first kMaxMusicFileBytes, read at once through one descriptor; `whole` says whether
// that was all of it. False when it is no regular file that can be opened.
// False, with the reason in `error`, when the file cannot be opened.
bool readFile(const std::string& path, Bytes& bytes, bool& whole, std::string& error) {
    FileReader file;
    if (!file.open(path)) {
        error = file.failure();
        return false;
    }
    // Allocates no more than the limit, whatever size the file reports.
    auto data = std::make_shared<std::vector<uint8_t>>(
        static_cast<size_t>(std::min(file.size(), kMaxMusicFileBytes)));
    // Cut to the bytes really read, in case the file gave fewer than its size promised.
    data->resize(file.readAt(0, data->data(), data->size()));
    whole = file.size() <= kMaxMusicFileBytes;
    bytes = std::move(data);
    return true;
}

// Builds one expansion's items, keeping their bytes up to kMaxKeptSetBytes in all.
class Expansion {
  public:
    // The problems are held by reference, so the caller's list must outlive this object.
    Expansion(std::vector<std::string>& problems, std::stop_token stop)
        : problems_(problems), stop_(std::move(stop)) {}

    // A file as itself, or an archive's music members; an archive refused or without music
    // goes to the problems. A music file's name is taken at its word and the file read only
    // when loaded, as it is then; any other file is read now, and one look at its bytes
    // decides which it is.
    void addFile(const std::string& path) {
        if (isMusicFileName(path)) {
            std::error_code error;
            const uint64_t size = std::filesystem::file_size(path, error);
            // A size that cannot be had becomes 0, "not known", and the item stays in the list, so
            // the load reports what is wrong. The cap matches what readFile would hold.
            items_.push_back(
                MusicItem{path, {}, nullptr, error ? 0 : std::min(size, kMaxMusicFileBytes)});
            return;
        }
        Bytes bytes;
        bool whole = true;
        std::string unread;
        if (!readFile(path, bytes, whole, unread)) {
            // Left for the load to say why (missing, a FIFO, a device, no permission).
            items_.push_back(MusicItem{path, {}, nullptr, 0});
            return;
        }
        ArchiveContents contents;
        std::string error;
        const ArchiveResult result = readArchive(*bytes, contents, error, stop_);
        if (result == ArchiveResult::NotArchive) {
            // Taken before the move: once `bytes` has been handed to keep(), it can no longer be
            // asked for its size.
            const uint64_t size = bytes->size();
            items_.push_back(MusicItem{path, {}, keep(std::move(bytes)), size});
            return;
        }
        // Only archives get this far, so a long file of another kind is still listed by its first
        // part. This comes before the refusal, since a cut archive may be refused for a reason
        // that only the cut produced.
        if (!whole) return problems_.push_back(path + ": larger than any set of songs");
        if (result == ArchiveResult::Refused) return problems_.push_back(path + ": " + error);
        // A skipped member costs a line in the problems, while the archive's other members are
        // still added below.
        for (const std::string& reason : contents.skipped)
            problems_.push_back(path + ": " + reason);
        if (contents.members.empty()) problems_.push_back(path + ": no music files in the archive");
        for (ArchiveMember& member : contents.members) {
            const uint64_t size = member.bytes->size();
            items_.push_back(
                MusicItem{path, std::move(member.name), keep(std::move(member.bytes)), size});
        }
    }

    void addFolder(const std::string& folder) {
        namespace fs = std::filesystem;
        std::error_code error;
        std::vector<std::string> names;
        // The error_code forms keep a folder that cannot be read from throwing. A failed increment
        // sets `error` and ends the walk.
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            // Kept apart from `error`, so that one entry whose type cannot be read is passed over
            // without ending the walk.
            std::error_code typeError;
            if ((isMusicFileName(name) || isArchiveFileName(name)) &&
                it->is_regular_file(typeError))
                names.push_back(name);
        }
        // A walk that broke off adds none of the folder's songs, not even the names found so far.
        if (error) return problems_.push_back(folder + ": " + error.message());
        // The system lists a folder in no set order. The comparison is by bytes: "10.spc" comes
        // before "2.spc", and "B.spc" before "a.spc".
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (stop_.stop_requested()) return;
            addFile((fs::path(folder) / name).string());
        }
    }

    // Moves the list out, so it is to be called once, after the last input.
    std::vector<MusicItem> items() { return std::move(items_); }

  private:
    // Null means the item is listed without its bytes and readMusicItem fetches them later. A
    // refusal leaves the total alone, so a smaller song may still fit: with 500 MiB kept, one of
    // 20 MiB is refused and a following one of 10 MiB is kept.
    Bytes keep(Bytes bytes) {
        if (kept_ + bytes->size() > kMaxKeptSetBytes) return nullptr;
        kept_ += bytes->size();
        return bytes;
    }

    std::vector<std::string>& problems_;
    std::stop_token stop_;
    std::vector<MusicItem> items_;
    uint64_t kept_ = 0;
};

} // namespace

std::vector<MusicItem> expandMusicInputs(const std::vector<std::string>& inputs,
                                         std::vector<std::string>& problems, std::stop_token stop) {
    Expansion expansion(problems, stop);
    for (const std::string& input : inputs) {
        if (stop.stop_requested()) break;
        std::error_code error;
        // A path that does not exist is no directory either, so it goes to addFile and becomes an
        // item whose load will fail with the reason.
        if (std::filesystem::is_directory(input, error))
            expansion.addFolder(input);
        else
            expansion.addFile(input);
    }
    return expansion.items();
}

// With five problems and `shown` at 3, the text is three lines and "and 2 more".
std::string summarizeProblems(const std::vector<std::string>& problems, size_t shown) {
    std::string text;
    for (size_t i = 0; i < problems.size() && i < shown; ++i)
        text += (i ? "\n" : "") + problems[i];
    if (problems.size() > shown)
        text += "\nand " + std::to_string(problems.size() - shown) + " more";
    return text;
}

bool readMusicItem(const MusicItem& item, Bytes& bytes, std::string& error) {
    if (item.bytes) {
        // Shares the item's buffer; no bytes are copied.
        bytes = item.bytes;
        return true;
    }
    Bytes file;
    bool whole = true;
    if (!readFile(item.path, file, whole, error)) return false;
    // `whole` does not matter for a plain file: its first kMaxMusicFileBytes are handed on. An
    // archive cut short is turned away below instead.
    if (item.member.empty()) {
        bytes = std::move(file);
        return true;
    }
    if (!whole) {
        error = "the archive is larger than any set of songs";
        return false;
    }
    return readArchiveMember(*file, item.member, bytes, error);
}

void describeSpcBytes(std::span<const uint8_t> bytes, LoadedSong& song, TagEncoding encoding) {
    song.tag = parseSpcTag(bytes.data(), bytes.size(), encoding);
    // Without the literal's closing zero, which the file does not have to hold. The size is
    // compared first so that memcmp stays within a short file.
    const size_t length = sizeof kSpcHeaderText - 1;
    song.hasSpcHeader =
        bytes.size() >= length && std::memcmp(bytes.data(), kSpcHeaderText, length) == 0;
}

bool loadMusicItem(Engine& engine, const MusicItem& item, ExtensionRule rule, LoadedSong& song,
                   std::string& error, TagEncoding encoding) {
    Bytes bytes;
    // `song` is not touched until both the read and the engine have succeeded, so a failed load
    // leaves the caller's description of the previous song as it was.
    if (!readMusicItem(item, bytes, error)) return false;
    const std::optional<PlaybackMode> kind =
        item.member.empty() ? engine.openMusicFileData(*bytes, item.path, rule, &error)
                            : engine.openMusicData(*bytes, item.member, &error);
    if (!kind) return false;
    // Starts from an empty description, otherwise a stream would keep the tag and header flag of
    // an SPC loaded before it into the same object.
    song = LoadedSong{};
    song.kind = *kind;
    song.name = engine.loadedFileName();
    song.size = bytes->size();
    if (song.kind == PlaybackMode::Spc) describeSpcBytes(*bytes, song, encoding);
    return true;
}

} // namespace tonvex
