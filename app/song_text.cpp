// SPDX-License-Identifier: MIT
#include "app/song_text.h"

#include <algorithm>

#include <QStringDecoder>

namespace tonvex {

QString tagText(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(QByteArray::fromStdString(bytes));
    if (utf8.hasError()) text = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    return text.trimmed();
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
