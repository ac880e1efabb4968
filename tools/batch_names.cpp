// SPDX-License-Identifier: MIT
#include "tools/batch_names.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "engine/engine.h"
#include "media/spc_tag.h"
#include "media/tag_text.h"

namespace tonvex {

namespace {

// Takes an unsigned char because the bytes of UTF-8 letters are 0x80 and up: as signed values they
// would be negative and count as control characters.
bool refusedCharacter(unsigned char c) {
    return c < 0x20 || c == 0x7F || (c != 0 && std::strchr("/\\:*?\"<>|", c) != nullptr);
}

// Pads but never cuts: 7 at width 2 gives "07", 123 stays "123". The comparison keeps the unsigned
// subtraction from wrapping.
std::string numbered(uint32_t number, size_t width) {
    std::string digits = std::to_string(number);
    return std::string(digits.size() < width ? width - digits.size() : 0, '0') + digits;
}

// Cuts at either kind of slash and drops only the last extension: "a/Song.tar.gz" gives
// "Song.tar". A leading dot is no extension, so ".spc" stays whole.
std::string stem(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base;
}

std::map<std::string, int> countsOf(const std::vector<std::string>& names) {
    std::map<std::string, int> counts;
    for (const std::string& name : names)
        ++counts[lowercaseAscii(name)];
    return counts;
}

} // namespace

// For example, "..AC/DC: Live?" first becomes "..AC_DC_ Live_" and, trimmed at both ends, "AC_DC_
// Live". A '_' already in the text absorbs refused characters that follow it.
std::string safeFileName(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (!refusedCharacter(static_cast<unsigned char>(c)))
            out += c;
        else if (out.empty() || out.back() != '_')
            out += '_';
    }
    const auto trimmed = [](char c) { return c == ' ' || c == '.' || c == '_'; };
    while (!out.empty() && trimmed(out.front()))
        out.erase(out.begin());
    // The end is trimmed after the cut, which may itself leave a space or a dot last.
    out = utf8Prefix(out, 200);
    while (!out.empty() && trimmed(out.back()))
        out.pop_back();
    return out;
}

std::vector<std::string> batchOutputNames(const std::vector<MusicItem>& items,
                                          const std::string& folder, const std::string& extension,
                                          std::vector<uint64_t>* sizes, TagEncoding encoding) {
    std::vector<std::string> names, titles;
    if (sizes) sizes->assign(items.size(), 0);
    // 5 items give width 2, 100 items give 3.
    const size_t width = std::max<size_t>(2, std::to_string(items.size()).size());
    for (size_t i = 0; i < items.size(); ++i) {
        std::shared_ptr<const std::vector<uint8_t>> bytes;
        std::string error, name;
        uint32_t number = static_cast<uint32_t>(i + 1);
        // An item that cannot be read keeps its place, with a name from its file and its number in
        // the set, so names and sizes stay in step with items.
        if (readMusicItem(items[i], bytes, error)) {
            LoadedSong song;
            describeSpcBytes(*bytes, song, encoding);
            if (song.tag.id666 != Id666Layout::None || song.tag.hasXid6)
                name = safeFileName(song.tag.song);
            if (song.tag.trackNumber) number = *song.tag.trackNumber;
            if (sizes) (*sizes)[i] = bytes->size();
        }
        if (name.empty()) name = safeFileName(stem(items[i].name()));
        if (name.empty()) name = "song";
        titles.push_back(name);
        names.push_back(numbered(number, width) + " " + name);
    }
    // A title shared by several songs tells them apart by where each came from: the file's own
    // name, or for a name taken from it already, the archive's.
    const std::map<std::string, int> counts = countsOf(names);
    // The counts are taken before any name changes, so each song sharing a name is handled, not
    // just the later ones. If "Intro" comes from a.spc and from intro.spc with the same number,
    // the first gets " (a)"; the second's file name adds nothing, so it gets its archive's name,
    // or stays as it is outside an archive.
    for (size_t i = 0; i < items.size(); ++i) {
        if (counts.at(lowercaseAscii(names[i])) < 2) continue;
        std::string source = safeFileName(stem(items[i].name()));
        if (lowercaseAscii(source) == lowercaseAscii(titles[i]))
            source = items[i].member.empty() ? "" : safeFileName(stem(items[i].path));
        if (!source.empty()) names[i] += " (" + source + ")";
    }
    std::map<std::string, int> used;
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    for (std::string& name : names) {
        // Counted on the bare name, before folder and extension are added; the first song in order
        // keeps its name unchanged.
        const int n = ++used[lowercaseAscii(name)];
        if (n > 1) name += " (" + std::to_string(n) + ")";
        name = path + name + extension;
    }
    return names;
}

} // namespace tonvex
