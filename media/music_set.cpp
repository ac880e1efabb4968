#include "media/music_set.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "loaders/file_reader.h"
#include "media/archive.h"

namespace tonvex {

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
    return extension.size() == 3 && extension[0] == 's' && extension[1] == 'p' &&
           extension[2] >= '0' && extension[2] <= '9';
}

namespace {

// A file as itself, or an archive's music members; an archive refused or without music goes
// to `problems`.
void expandFile(const std::string& path, std::vector<MusicItem>& items,
                std::vector<std::string>& problems) {
    std::vector<std::string> members, skipped;
    std::string error;
    switch (listArchive(ArchiveSource{path}, members, skipped, error)) {
    case ArchiveResult::NotArchive: items.push_back(MusicItem{path, {}}); return;
    case ArchiveResult::Refused: problems.push_back(path + ": " + error); return;
    case ArchiveResult::Listed: break;
    }
    for (const std::string& reason : skipped)
        problems.push_back(path + ": " + reason);
    if (members.empty()) problems.push_back(path + ": no music files in the archive");
    for (std::string& member : members)
        items.push_back(MusicItem{path, std::move(member)});
}

} // namespace

std::vector<MusicItem> expandMusicInputs(const std::vector<std::string>& inputs,
                                         std::vector<std::string>& problems) {
    namespace fs = std::filesystem;
    std::vector<MusicItem> items;
    for (const std::string& input : inputs) {
        std::error_code error;
        if (!fs::is_directory(input, error)) {
            expandFile(input, items, problems);
            continue;
        }
        std::vector<std::string> names;
        for (fs::directory_iterator it(input, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            std::error_code typeError;
            if ((isMusicFileName(name) || isArchiveFileName(name)) &&
                it->is_regular_file(typeError))
                names.push_back(name);
        }
        if (error) {
            problems.push_back(input + ": " + error.message());
            continue;
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            expandFile((fs::path(input) / name).string(), items, problems);
    }
    return items;
}

bool openMusicItem(Engine& engine, const MusicItem& item, ExtensionRule rule, std::string& error) {
    if (item.member.empty()) {
        if (engine.openMusicFile(item.path, rule)) return true;
        error = "cannot be opened";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!readMusicItem(item, bytes, error)) return false;
    if (engine.openMusicData(bytes, item.member)) return true;
    error = item.member + ": cannot be opened";
    return false;
}

bool readMusicItem(const MusicItem& item, std::vector<uint8_t>& bytes, std::string& error) {
    if (!item.member.empty())
        return readArchiveMember(ArchiveSource{item.path}, item.member, bytes, error);
    FileReader file;
    if (!file.open(item.path)) {
        error = "cannot be opened";
        return false;
    }
    if (file.size() > kMaxMusicFileBytes) {
        error = "larger than any music file";
        return false;
    }
    bytes.resize(static_cast<size_t>(file.size()));
    bytes.resize(file.readAt(0, bytes.data(), bytes.size()));
    return true;
}

} // namespace tonvex
