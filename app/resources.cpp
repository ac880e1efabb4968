// SPDX-License-Identifier: MIT
#include "app/resources.h"

namespace tonvex {

// Builds resource paths, such as ":/icons/32/tonvex.png" for "tonvex" at 32, and gathers one per
// size into a QIcon.
QString resourceIconPath(const QString& name, int size) {
    return QStringLiteral(":/icons/%1/%2.png").arg(size).arg(name);
}

QIcon resourceIcon(const QString& name) {
    QIcon icon;
    for (int size : kIconSizes)
        icon.addFile(resourceIconPath(name, size), QSize(size, size));
    return icon;
}

} // namespace tonvex
