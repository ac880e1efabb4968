// SPDX-License-Identifier: MIT
// The pictures shipped inside the program: button faces under :/buttons/, and the program and
// file icons under :/icons/<size>/<name>.png at each of kIconSizes.
#pragma once

#include <QIcon>
#include <QString>

namespace tonvex {

inline constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

// The icon `name` ("tonvex", "tonvex-file-1" .. "tonvex-file-3") at all its sizes.
QIcon resourceIcon(const QString& name);

// The resource path of icon `name` at `size` pixels.
QString resourceIconPath(const QString& name, int size);

} // namespace tonvex
