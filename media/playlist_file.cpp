// SPDX-License-Identifier: MIT
#include "media/playlist_file.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include <glib.h>

#include "loaders/file_reader.h"
#include "media/tag_text.h"

namespace tonvex {

namespace fs = std::filesystem;

namespace {

// Valid UTF-8 without control characters (C0, DEL, C1): text a playlist line can hold as is.
bool isPlainText(const std::string& text) {
    if (!isUtf8(text)) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // UTF-8 writes the C1 controls U+0080 to U+009F as C2 80 to C2 9F, so the byte after C2
        // decides: C2 85 is refused, while C2 A0, a no-break space, passes.
        if (c < 0x20 || c == 0x7F || (c == 0xC2 && next < 0xA0)) return false;
    }
    return true;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A path that reads the same to any playlist reader: plain text, no blanks at either end.
bool isPlainPath(const std::string& path) {
    // The test for empty comes first because front() and back() need at least one character.
    return !path.empty() && isPlainText(path) && !isBlank(path.front()) && !isBlank(path.back());
}

std::string percentByte(unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    // The high four bits give the first digit and the low four the second: 0xE9 becomes "%E9".
    return std::string{'%', kHex[c >> 4], kHex[c & 15]};
}

// Every byte but the unreserved ASCII and "/" escaped.
std::string encodeUriPath(const std::string& path) {
    // FALSE has bytes above ASCII escaped as well. "#" is escaped too, so locate() does not take
    // part of a name for a fragment. GLib allocates the result, hence the copy and g_free.
    gchar* escaped = g_uri_escape_string(path.c_str(), "/", FALSE);
    std::string out = escaped;
    g_free(escaped);
    return out;
}

// Keeps what is plain text; escapes "%", controls and bytes that are no UTF-8.
std::string encodeMember(const std::string& member) {
    std::string out;
    for (size_t i = 0; i < member.size();) {
        const auto byte = static_cast<unsigned char>(member[i]);
        // "%" must be escaped or percentDecode would take a name such as "50%41" for "50A"; a raw
        // line break would end the directive's line early.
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
        // substr gives fewer bytes at the end of the name, hence the size test.
        if (sequence.size() == length && isPlainText(sequence)) {
            out += sequence;
            i += length;
        } else {
            // Escapes this one byte and judges the next afresh, so a broken sequence does not
            // swallow a good character after it. C3 A9 is kept whole, but a lone E9 becomes "%E9".
            out += percentByte(byte);
            ++i;
        }
    }
    return out;
}

// Nothing for a "%" without two hex digits after it, or an escaped zero byte.
std::optional<std::string> percentDecode(const std::string& text) {
    // Bytes that are not escaped pass through unchanged, so a name mixing plain UTF-8 and escapes
    // comes back whole.
    gchar* decoded = g_uri_unescape_string(text.c_str(), nullptr);
    if (!decoded) return std::nullopt;
    std::string out = decoded;
    g_free(decoded);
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
    // A line break in a title would otherwise start a new playlist line, to be read as a location.
    // The cast matters where char is signed: bytes of UTF-8 text would be negative and be blanked
    // as well.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

// Works on the text of the path and the current folder, so the file need not exist. If that fails,
// the path stays as given.
std::string absolutePath(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.string();
}

std::string folderOf(const std::string& playlistPath) {
    // Made absolute first, since a bare "list.m3u" has no parent folder of its own.
    return fs::path(absolutePath(playlistPath)).parent_path().string();
}

// Where one line of a playlist points; false, with `reason`, when it names no local file.
bool locate(const std::string& line, const std::string& folder, std::string& path,
            std::string& fragment, std::string& reason) {
    // A zero byte would end the name early once it is passed on as a C string.
    if (line.find('\0') != std::string::npos) {
        reason = "a name with a zero byte";
        return false;
    }
    const std::string scheme = uriScheme(line);
    if (scheme.empty()) {
        // Needs a line that is not empty; parsePlaylist skips blank lines before it calls.
        if (line.front() == '/') {
            path = line;
        } else {
            std::string relative = line;
            // Takes off the "./" that writePlaylist puts before names like "#1.spc", so they come
            // back as they were.
            while (relative.rfind("./", 0) == 0)
                relative.erase(0, 2);
            path = folder + "/" + relative;
        }
        // In a plain path "%" and "#" are ordinary characters: nothing is decoded and `fragment`
        // is left alone.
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
    std::optional<std::string> member;
    // Split before decoding, so that an escaped "%23" stays part of the file's name and only a
    // bare "#" begins the member.
    if (const size_t hash = rest.find('#'); hash != std::string::npos) {
        member = percentDecode(rest.substr(hash + 1));
        rest.erase(hash);
    } else {
        // An empty name, not an empty optional, which below means that decoding failed.
        member = std::string();
    }
    const std::optional<std::string> decoded = percentDecode(rest);
    if (!decoded || !member) {
        reason = "a name with a zero byte or a broken % escape";
        return false;
    }
    path = *decoded;
    fragment = *member;
    return true;
}

} // namespace

bool isPlaylistFileName(const std::string& name) {
    const std::string extension = lowercaseExtension(name);
    return extension == "m3u" || extension == "m3u8";
}

std::string writePlaylist(const std::vector<PlaylistEntry>& entries,
                          const std::string& playlistPath) {
    // The closing slash keeps "/music2/a.spc" from counting as lying under "/music".
    const std::string folder = folderOf(playlistPath) + "/";
    std::string text = "#EXTM3U\n";
    for (const PlaylistEntry& entry : entries) {
        text += "#EXTINF:";
        text += entry.seconds ? std::to_string(*entry.seconds) : std::string("-1");
        text += ",";
        text += oneLine(entry.artist.empty() ? entry.title : entry.artist + " - " + entry.title);
        text += "\n";
        // Goes before the location, since parsePlaylist applies a member to the next location
        // line.
        if (!entry.item.member.empty())
            text += kMemberDirective + encodeMember(entry.item.member) + "\n";
        const std::string absolute = absolutePath(entry.item.path);
        std::string location = absolute;
        // A comparison of text: under "/m/", "/m/a/b.spc" becomes "a/b.spc".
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
                                     std::vector<std::string>& problems, std::stop_token stop) {
    const std::string folder = folderOf(playlistPath);
    std::vector<MusicItem> items;
    std::string member;
    bool hasMember = false;
    size_t start = 0;
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first line and hide
    // its "#".
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    // `number` also counts the blank and comment lines skipped below, so it matches what a text
    // editor shows.
    for (int number = 1; start < text.size() && !stop.stop_requested(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Lines may end in CR LF; the CR would otherwise belong to the file name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (line.front() == '#') {
            if (line.rfind(kMemberDirective, 0) == 0) {
                // A hand-written "%" that escapes nothing stays as it is.
                const std::string text = line.substr(sizeof kMemberDirective - 1);
                member = percentDecode(text).value_or(text);
                hasMember = true;
            }
            // Other comments leave a pending member alone, so an #EXTINF line may stand between
            // the directive and its location.
            continue;
        }
        std::string path, fragment, reason;
        const bool located = locate(line, folder, path, fragment, reason);
        // A directive wins over a fragment in the URI.
        if (!hasMember && !fragment.empty()) {
            member = fragment;
            hasMember = true;
        }
        // Used up here, before the line is known to be usable: a member whose archive cannot be
        // found must not pass to the next song.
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
            // Tried only after the line as written was not found, so a file whose name really has
            // blanks at its ends comes first.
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
            // Only the kind of file is checked. The archive is not opened here, so a member it
            // lacks shows up when the song is loaded.
            if (!fs::is_regular_file(status) || member.empty()) {
                problems.push_back(where + path + ": not an archive");
                continue;
            }
            items.push_back(MusicItem{path, member});
            continue;
        }
        // A playlist that names itself, or two that name each other, therefore cannot loop. A
        // folder with such a name is still expanded.
        if (!fs::is_directory(status) && isPlaylistFileName(path)) {
            problems.push_back(where + path + ": a playlist inside a playlist is not followed");
            continue;
        }
        // A separate list, so that each problem can be given its line number before it joins the
        // others.
        std::vector<std::string> found;
        std::vector<MusicItem> songs = expandMusicInputs({path}, found);
        for (const std::string& problem : found)
            problems.push_back(where + problem);
        items.insert(items.end(), songs.begin(), songs.end());
    }
    return items;
}

bool readPlaylist(const std::string& playlistPath, std::vector<MusicItem>& items,
                  std::vector<std::string>& problems, std::string& error, std::stop_token stop) {
    FileReader file;
    if (!file.open(playlistPath)) {
        error = "cannot be read";
        return false;
    }
    // Checked before the buffer is allocated, as its size comes from the file.
    if (file.size() > kMaxPlaylistFileBytes) {
        error = "too large for a playlist";
        return false;
    }
    std::string text(size_t(file.size()), '\0');
    // A short read counts as a failure, so a cut list is not passed off as the whole one.
    if (file.readAt(0, text.data(), text.size()) != text.size()) {
        error = "cannot be read";
        return false;
    }
    // Replaces `items` but adds to `problems`.
    items = parsePlaylist(text, playlistPath, problems, stop);
    return true;
}

std::vector<MusicItem> expandInputsAndPlaylists(const std::vector<std::string>& inputs,
                                                std::vector<std::string>& problems,
                                                std::vector<bool>* listed, std::stop_token stop) {
    std::vector<MusicItem> songs;
    if (listed) listed->clear();
    for (const std::string& input : inputs) {
        if (stop.stop_requested()) break;
        std::vector<MusicItem> items;
        std::error_code error;
        // A folder named like a playlist is left to expandMusicInputs, which lists its songs.
        const bool playlist = isPlaylistFileName(input) && fs::is_regular_file(input, error);
        if (playlist) {
            std::vector<std::string> lines;
            std::string refusal;
            // After a refusal `items` is still empty, so the input adds a problem and no songs,
            // and the loop goes on.
            if (!readPlaylist(input, items, lines, refusal, stop))
                problems.push_back(input + ": " + refusal);
            for (const std::string& line : lines)
                problems.push_back(input + ": " + line);
        } else {
            items = expandMusicInputs({input}, problems, stop);
        }
        // One flag per song of this input, which keeps `listed` the same length as `songs` and in
        // the same order.
        if (listed) listed->insert(listed->end(), items.size(), playlist);
        songs.insert(songs.end(), std::make_move_iterator(items.begin()),
                     std::make_move_iterator(items.end()));
    }
    return songs;
}

} // namespace tonvex
