// SPDX-License-Identifier: MIT
#include "app/save_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace tonvex {

// Writes through a QSaveFile, which replaces the old file only on commit; a failed open, short
// write or failed commit leaves it and sets `error`.
bool saveFile(const QString& path, const std::string& bytes, QString& error) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace tonvex
