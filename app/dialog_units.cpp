// SPDX-License-Identifier: MIT
#include "app/dialog_units.h"

#include <QFontMetrics>

namespace tonvex {

namespace {

// Rounded like the system's MulDiv: to the nearest integer, halves away from zero.
int scaleRounded(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

} // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width is taken over the 52 letters, rounded, as the dialog manager does.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    averageCharWidth_ = (letters / 26 + 1) / 2;
    charHeight_ = metrics.height();
}

int DialogUnits::x(int units) const {
    return scaleRounded(units, averageCharWidth_, 4);
}

int DialogUnits::y(int units) const {
    return scaleRounded(units, charHeight_, 8);
}

QRect DialogUnits::rect(int left, int top, int width, int height) const {
    return QRect(x(left), y(top), x(width), y(height));
}

QSize DialogUnits::size(int width, int height) const {
    return QSize(x(width), y(height));
}

} // namespace tonvex
