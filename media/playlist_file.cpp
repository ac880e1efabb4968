// SPDX-License-Identifier: MIT
#include "media/playlist_file.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "loaders/file_reader.h"

namespace tonvex {

namespace fs = std::filesystem;

namespace {

// Valid UTF-8 without control characters (C0, DEL, C1): text a playlist line can hold as is.
bool isPlainText(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        if (lead < 0x20 || lead == 0x7F) return false;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t code = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > size) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
            code = code << 6 | (bytes[i + k] & 0x3F);
        }
        static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        if (code >= 0x80 && code <= 0x9F) return false;
        i += length;
    }
    return true;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A path that reads the same to any playlist reader: plain text, no blanks at either end.
bool isPlainPath(const std::string& path) {
    return !path.empty() && isPlainText(path) && !isBlank(path.front()) && !isBlank(path.back());
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string percentByte(unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    return std::string{'%', kHex[c >> 4], kHex[c & 15]};
}

std::string encodeUriPath(const std::string& path) {
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte) || c == '/')
            out += c;
        else
            out += percentByte(byte);
    }
    return out;
}

// Keeps what is plain text; escapes "%", controls and bytes that are no UTF-8.
std::string encodeMember(const std::string& member) {
    std::string out;
    for (size_t i = 0; i < member.size();) {
        const auto byte = static_cast<unsigned char>(member[i]);
        if (byte == '%' || byte < 0x20 || byte == 0x7F) {
            out += percentByte(byte);
            ++i;
            continue;
        }
        if (byte < 0x80) {
            out += member[i++];
            continue;
        }
        // The longest run that is plain text goes as it is.
        size_t length = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : 4;
        const std::string sequence = member.substr(i, length);
        if (sequence.size() == length && isPlainText(sequence)) {
            out += sequence;
            i += length;
        } else {
            out += percentByte(byte);
            ++i;
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%" followed by anything but two hex digits stays as it is.
std::string percentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (text[i] == '%' && high >= 0 && low >= 0) {
            out += static_cast<char>(high << 4 | low);
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

// "scheme://" in front of a URI; empty for a path.
std::string uriScheme(const std::string& line) {
    const size_t colon = line.find("://");
    if (colon == std::string::npos || colon == 0) return {};
    for (size_t i = 0; i < colon; ++i) {
        const char c = line[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return {};
    }
    return lowercaseAscii(line.substr(0, colon));
}

std::string oneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

std::string absolutePath(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.string();
}

std::string folderOf(const std::string& playlistPath) {
    return fs::path(absolutePath(playlistPath)).parent_path().string();
}

// Where one line of a playlist points; false, with `reason`, when it names no local file.
bool locate(const std::string& line, const std::string& folder, std::string& path,
            std::string& fragment, std::string& reason) {
    if (line.find('\0') != std::string::npos) {
        reason = "a name with a zero byte";
        return false;
    }
    const std::string scheme = uriScheme(line);
    if (scheme.empty()) {
        if (line.front() == '/') {
            path = line;
        } else {
            std::string relative = line;
            while (relative.rfind("./", 0) == 0)
                relative.erase(0, 2);
            path = folder + "/" + relative;
        }
        return true;
    }
    if (scheme != "file") {
        reason = "not a local file";
        return false;
    }
    std::string rest = line.substr(7);
    const size_t slash = rest.find('/');
    const std::string host = rest.substr(0, slash);
    if (slash == std::string::npos || (!host.empty() && lowercaseAscii(host) != "localhost")) {
        reason = "a file on another computer";
        return false;
    }
    rest.erase(0, slash);
    if (const size_t hash = rest.find('#'); hash != std::string::npos) {
        fragment = percentDecode(rest.substr(hash + 1));
        rest.erase(hash);
    }
    path = percentDecode(rest);
    if (path.find('\0') != std::string::npos) {
        reason = "a name with a zero byte";
        return false;
    }
    return true;
}

} // namespace

bool isPlaylistFileName(const std::string& name) {
    const std::string extension = lowercaseExtension(name);
    return extension == "m3u" || extension == "m3u8";
}

std::string writePlaylist(const std::vector<PlaylistEntry>& entries,
                          const std::string& playlistPath) {
    const std::string folder = folderOf(playlistPath) + "/";
    std::string text = "#EXTM3U\n";
    for (const PlaylistEntry& entry : entries) {
        text += "#EXTINF:";
        text += entry.seconds ? std::to_string(*entry.seconds) : std::string("-1");
        text += ",";
        text += oneLine(entry.artist.empty() ? entry.title : entry.artist + " - " + entry.title);
        text += "\n";
        if (!entry.item.member.empty())
            text += kMemberDirective + encodeMember(entry.item.member) + "\n";
        const std::string absolute = absolutePath(entry.item.path);
        std::string location = absolute;
        if (absolute.size() > folder.size() && absolute.compare(0, folder.size(), folder) == 0)
            location = absolute.substr(folder.size());
        if (!isPlainPath(location))
            location = "file://" + encodeUriPath(absolute);
        else if (location.front() == '#' || !uriScheme(location).empty())
            location = "./" + location; // read as a comment or a URI otherwise
        text += location + "\n";
    }
    return text;
}

std::vector<MusicItem> parsePlaylist(const std::string& text, const std::string& playlistPath,
                                     std::vector<std::string>& problems) {
    const std::string folder = folderOf(playlistPath);
    std::vector<MusicItem> items;
    std::string member;
    bool hasMember = false;
    size_t start = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (line.front() == '#') {
            if (line.rfind(kMemberDirective, 0) == 0) {
                member = percentDecode(line.substr(sizeof kMemberDirective - 1));
                hasMember = true;
            }
            continue;
        }
        std::string path, fragment, reason;
        const bool located = locate(line, folder, path, fragment, reason);
        if (!hasMember && !fragment.empty()) {
            member = fragment;
            hasMember = true;
        }
        const bool forMember = std::exchange(hasMember, false);
        if (!located) {
            problems.push_back(where + line + ": " + reason);
            continue;
        }
        std::error_code error;
        fs::file_status status = fs::status(path, error);
        if (!fs::exists(status)) {
            // Blanks a hand-written line carried by mistake.
            const size_t first = line.find_first_not_of(" \t");
            const size_t last = line.find_last_not_of(" \t");
            std::string trimmed;
            if ((first != 0 || last != line.size() - 1) &&
                locate(line.substr(first, last - first + 1), folder, trimmed, fragment, reason))
                status = fs::status(trimmed, error);
            if (!fs::exists(status)) {
                problems.push_back(where + path + ": no such file or folder");
                continue;
            }
            path = trimmed;
        }
        if (forMember) {
            if (!fs::is_regular_file(status) || member.empty()) {
                problems.push_back(where + path + ": not an archive");
                continue;
            }
            items.push_back(MusicItem{path, member});
            continue;
        }
        if (!fs::is_directory(status) && isPlaylistFileName(path)) {
            problems.push_back(where + path + ": a playlist inside a playlist is not followed");
            continue;
        }
        std::vector<std::string> found;
        std::vector<MusicItem> songs = expandMusicInputs({path}, found);
        for (const std::string& problem : found)
            problems.push_back(where + problem);
        items.insert(items.end(), songs.begin(), songs.end());
    }
    return items;
}

bool readPlaylist(const std::string& playlistPath, std::vector<MusicItem>& items,
                  std::vector<std::string>& problems, std::string& error) {
    FileReader file;
    if (!file.open(playlistPath)) {
        error = "cannot be read";
        return false;
    }
    if (file.size() > kMaxPlaylistFileBytes) {
        error = "too large for a playlist";
        return false;
    }
    std::string text(size_t(file.size()), '\0');
    if (file.readAt(0, text.data(), text.size()) != text.size()) {
        error = "cannot be read";
        return false;
    }
    items = parsePlaylist(text, playlistPath, problems);
    return true;
}

} // namespace tonvex
