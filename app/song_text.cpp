// SPDX-License-Identifier: MIT
#include "app/song_text.h"

#include <algorithm>

#include <QStringList>

#include "media/spc_tag.h"

namespace tonvex {

QString tagText(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

QString clockText(qint64 microseconds) {
    // Cut, not rounded: 59.9 s reads 0:59. From an hour on the minutes wrap, so 3725 s reads
    // 1:02:05.
    const qint64 seconds = std::max<qint64>(microseconds, 0) / 1000000;
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString trackText(const SpcTag& tag) {
    QStringList parts;
    if (!tag.track.empty()) parts << QString::fromStdString(tag.track);
    if (tag.disc) parts << QStringLiteral("disc %1").arg(*tag.disc);
    return parts.join(QStringLiteral(", "));
}

QString loopText(const SpcTag& tag) {
    // Ticks are scaled up before the division, so that parts of a second are not lost before
    // clockText() cuts them.
    const auto clock = [](uint64_t ticks) {
        return clockText(qint64(ticks * 1000000 / kTagTicksPerSecond));
    };
    QStringList parts;
    if (tag.introLength) parts << QStringLiteral("intro ") + clock(*tag.introLength);
    // A loop length without a count is shown as played once.
    if (tag.loopLength)
        parts << QStringLiteral("loop %1 \u00D7 %2")
                     .arg(clock(*tag.loopLength))
                     .arg(tag.loopCount.value_or(1));
    if (tag.endLength) parts << QStringLiteral("end ") + clock(*tag.endLength);
    return parts.join(QStringLiteral(" + "));
}

QString publisherText(const SpcTag& tag) {
    QStringList parts;
    if (!tag.publisher.empty()) parts << QString::fromStdString(tag.publisher);
    if (tag.copyrightYear) parts << QStringLiteral("\u00A9 %1").arg(*tag.copyrightYear);
    return parts.join(QStringLiteral(", "));
}

QString lengthText(qint64 length, qint64 fade, bool guessed) {
    // A guessed length is shown whole; its fade is left out, being part of the guess.
    if (guessed) return clockText(length) + QLatin1Char('?');
    if (fade <= 0) return clockText(length);
    // Rounded to the nearest tenth: 9960000 microseconds give 100 tenths and read "10", 2540000
    // give 25 and read "2.5".
    const qint64 tenths = (fade + 50000) / 100000;
    const QString seconds = tenths % 10 == 0 ? QString::number(tenths / 10)
                                             : QString::number(double(tenths) / 10, 'f', 1);
    // `length` includes the fade, so it is taken off first: 165 s with a fade of 10 s reads "2:35
    // + 10 s fade".
    return clockText(length - fade) + QStringLiteral(" + ") + seconds + QStringLiteral(" s fade");
}

} // namespace tonvex
