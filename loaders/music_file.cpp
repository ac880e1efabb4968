#include <cstring>

#include "core/dsp_stream_format.h"
#include "loaders/file_reader.h"
#include "loaders/loaders.h"

namespace tonvex {

namespace {

bool isDspStream(FileReader& file) {
    uint8_t magic[sizeof dst::kMagic] = {};
    return file.readAt(0, magic, sizeof magic) == sizeof magic &&
           std::memcmp(magic, dst::kMagic, sizeof magic) == 0;
}

enum class Kind { Spc, DspStream, ByContent };

Kind kindOf(const std::string& extension) {
    const std::string bare =
        lowercaseAscii(!extension.empty() && extension[0] == '.' ? extension.substr(1) : extension);
    if (bare == "spc") return Kind::Spc;
    if (bare == "dst") return Kind::DspStream;
    return Kind::ByContent;
}

void loadFrom(Player& p, FileReader& file, const std::string& name, Kind kind) {
    if (kind == Kind::ByContent) kind = isDspStream(file) ? Kind::DspStream : Kind::Spc;
    if (kind == Kind::DspStream)
        loadDspStream(p, file, name);
    else
        loadSpc(p, file, name);
}

} // namespace

bool loadByExtension(Player& p, const std::string& path, const std::string& extension) {
    FileReader file;
    if (!file.open(path)) return false;
    loadFrom(p, file, fileNameOf(path), kindOf(extension));
    return true;
}

bool loadSpcFile(Player& p, const std::string& path) {
    return loadByExtension(p, path, "spc");
}

bool loadDspStreamFile(Player& p, const std::string& path) {
    return loadByExtension(p, path, "dst");
}

bool loadMusicFile(Player& p, const std::string& path) {
    return loadByExtension(p, path, {});
}

void loadDataByExtension(Player& p, std::span<const uint8_t> bytes, const std::string& name,
                         const std::string& extension) {
    FileReader file;
    file.openBytes(bytes);
    loadFrom(p, file, name, kindOf(extension));
}

} // namespace tonvex
