// SPDX-License-Identifier: MIT
#include "tools/batch_names.h"

#include <cstring>
#include <map>

#include "engine/engine.h"
#include "media/spc_tag.h"

namespace tonvex {

namespace {

bool safeCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr(" -_.,()'&+!#", c) != nullptr;
}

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

std::string safeFileName(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (safeCharacter(c))
            out += c;
        else if (out.empty() || out.back() != '_')
            out += '_';
    }
    const auto trimmed = [](char c) { return c == ' ' || c == '.' || c == '_'; };
    while (!out.empty() && trimmed(out.front()))
        out.erase(out.begin());
    if (out.size() > 100) out.resize(100);
    while (!out.empty() && trimmed(out.back()))
        out.pop_back();
    return out;
}

std::vector<std::string> batchOutputNames(const std::vector<MusicItem>& items,
                                          const std::string& folder, const std::string& extension,
                                          std::vector<uint64_t>* sizes) {
    std::vector<std::string> names;
    if (sizes) sizes->assign(items.size(), 0);
    for (size_t i = 0; i < items.size(); ++i) {
        std::shared_ptr<const std::vector<uint8_t>> bytes;
        std::string error, name;
        if (readMusicItem(items[i], bytes, error)) {
            LoadedSong song;
            describeSpcBytes(*bytes, song);
            if (song.tag.id666 != Id666Layout::None || song.tag.hasXid6)
                name = safeFileName(song.tag.song);
            if (sizes) (*sizes)[i] = bytes->size();
        }
        if (name.empty()) name = safeFileName(stem(items[i].name()));
        if (name.empty()) name = "song";
        names.push_back(name);
    }
    // A title shared by several songs tells them apart by where each came from: the file's own
    // name, or for a name taken from it already, the archive's.
    const std::map<std::string, int> counts = countsOf(names);
    for (size_t i = 0; i < items.size(); ++i) {
        if (counts.at(lowercaseAscii(names[i])) < 2) continue;
        std::string source = safeFileName(stem(items[i].name()));
        if (lowercaseAscii(source) == lowercaseAscii(names[i]))
            source = items[i].member.empty() ? "" : safeFileName(stem(items[i].path));
        if (!source.empty()) names[i] += " (" + source + ")";
    }
    std::map<std::string, int> used;
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    for (std::string& name : names) {
        const int n = ++used[lowercaseAscii(name)];
        if (n > 1) name += " (" + std::to_string(n) + ")";
        name = path + name + extension;
    }
    return names;
}

} // namespace tonvex
