// SPDX-License-Identifier: MIT
// The original program's resource ids of the dialogs, controls and menu commands. Widgets are
// named for what they are; each also carries its original id, for whatever needs to match one.
#pragma once

#include <QObject>

namespace tonvex {

inline constexpr char kControlIdProperty[] = "controlId";

// Names `object` and records its original id.
inline void nameControl(QObject* object, const char* name, int id) {
    object->setObjectName(QLatin1String(name));
    object->setProperty(kControlIdProperty, id);
}

} // namespace tonvex
