/*
 * Picks the loader for a music file: the extension decides if it is spc or dst in either case,
 * otherwise the first four bytes do. The chosen loader's result is passed on.
 */
#include <cstring>

#include "core/file_reader.h"
#include "core/loaders.h"

namespace tonvex {

namespace {

bool equalsIgnoringCase(const std::string& text, const char* word) {
    // `word` must be lower case: only `text` is folded.
    const size_t n = std::strlen(word);
    if (text.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

} // namespace

bool loadMusicFile(const std::string& path) {
    FileReader file;
    if (!file.open(path)) return false;
    char magic[4] = {0, 0, 0, 0};
    const size_t got = file.readAt(0, magic, sizeof magic);
    file.close();
    // A file shorter than four bytes cannot match and goes to the SPC loader, as does unknown
    // content.
    if (got == sizeof magic && std::memcmp(magic, "DSPS", 4) == 0) return loadDspStreamFile(path);
    return loadSpcFile(path);
}

bool loadByExtension(const std::string& path, const std::string& extension) {
    const std::string bare =
        !extension.empty() && extension[0] == '.' ? extension.substr(1) : extension;
    if (equalsIgnoringCase(bare, "spc")) return loadSpcFile(path);
    if (equalsIgnoringCase(bare, "dst")) return loadDspStreamFile(path);
    return loadMusicFile(path);
}

} // namespace tonvex
