// SPDX-License-Identifier: MIT
// Dialog layouts are given in dialog units, which scale with the dialog font the way Windows
// converts them: a horizontal unit is a quarter of the font's average character width, a
// vertical unit an eighth of its height.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace tonvex {

class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);

    int x(int units) const;
    int y(int units) const;
    QRect rect(int left, int top, int width, int height) const;
    QSize size(int width, int height) const;

  private:
    int averageCharWidth_;
    int charHeight_;
};

} // namespace tonvex
