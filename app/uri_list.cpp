// SPDX-License-Identifier: MIT
#include "app/uri_list.h"

#include <QList>

namespace tonvex {

std::vector<std::string> droppedPaths(const QByteArray& uriList) {
    std::vector<std::string> paths;
    for (QByteArray line : uriList.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        // file:///path or file://localhost/path; the percent escapes carry the name's bytes.
        if (!line.startsWith("file://")) continue;
        QByteArray rest = line.mid(7);
        if (rest.startsWith("localhost/")) rest = rest.mid(9);
        if (!rest.startsWith('/')) continue; // another host's file
        const QByteArray path = QByteArray::fromPercentEncoding(rest);
        if (!path.isEmpty() && !path.contains('\0')) paths.push_back(path.toStdString());
    }
    return paths;
}

} // namespace tonvex
