// SPDX-License-Identifier: MIT
// Help > Keyboard Shortcuts: the player's keys, which work from every window of the player.
#pragma once

#include <QString>

class QWidget;

namespace tonvex {

struct KeyHelp {
    const char* keys;
    const char* does;
};

// Every key of the player and what it does, in the order the list shows them.
extern const KeyHelp kKeyHelp[];
extern const int kKeyHelpCount;

// The list, modal over `parent`.
void showKeyboardShortcuts(QWidget* parent);

} // namespace tonvex
