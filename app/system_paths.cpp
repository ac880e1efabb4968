// SPDX-License-Identifier: MIT
#include "app/system_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>

namespace tonvex {

// Turns path bytes into text for display, and text picked in a dialog back into the bytes on disk.
// systemPath tries the plain encoding first, then settles the folder by calling itself and has
// entryNamed compare decoded names there.
QString displayPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

namespace {

// lstat does not follow links, so a link whose target is gone still counts as existing.
bool exists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// The entry of `folder` whose decoded name is `name`; empty when none is.
std::string entryNamed(const std::string& folder, const QString& name) {
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!listing) return {};
    std::string found;
    while (const dirent* entry = ::readdir(listing)) {
        if (QFile::decodeName(entry->d_name) == name) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

} // namespace

std::string systemPath(const QString& chosen) {
    const std::string encoded = QFile::encodeName(chosen).toStdString();
    if (chosen.isEmpty() || exists(encoded)) return encoded;
    const qsizetype slash = chosen.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        const std::string entry = entryNamed({}, chosen);
        return entry.empty() ? encoded : entry;
    }
    // For "/a/b/c" this resolves "/a/b" first, which may resolve "/a"; a slash at index 0 ends the
    // descent at the root.
    const std::string folder = slash == 0 ? std::string("/") : systemPath(chosen.left(slash));
    const std::string entry = entryNamed(folder, chosen.mid(slash + 1));
    if (entry.empty()) return encoded;
    return folder == "/" ? "/" + entry : folder + "/" + entry;
}

} // namespace tonvex
