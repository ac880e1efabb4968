#include "app/song_text.h"

#include <algorithm>

namespace tonvex {

QString tagText(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

QString clockText(qint64 microseconds) {
    const qint64 seconds = std::max<qint64>(microseconds, 0) / 1000000;
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace tonvex
