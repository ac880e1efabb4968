// SPDX-License-Identifier: MIT
#include "app/keyboard_shortcuts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tonvex {

// Holds the table of the player's keys and shows it in a modal dialog. The table is plain data:
// the dialog makes one row for each entry, in the same order, so a new entry appears without any
// other change here. The keys themselves are not handled in this code, so a text has to be kept in
// step with what its key does.
const KeyHelp kKeyHelp[] = {
    {"Enter", "Play (\">\")"},
    {"Space", "Play or pause"},
    {"Home", "Back to the start (\"<<\")"},
    {"S", "Stop (\"#\")"},
    {"Left / Right", "5 s back / on"},
    {"N / P", "Next / previous song of the queue"},
    {"M", "Mute or unmute the volume"},
    {"1 to 8", "Mute or unmute that voice"},
    {"Ctrl+O", "Open files (they replace the queue)"},
    {"Ctrl+Shift+O", "Add files to the queue"},
    {"Ctrl+L", "Show the playlist"},
    {"Ctrl+F (in the playlist)", "Search the playlist"},
    {"Ctrl+S", "Save the playlist"},
    {"Alt+Enter", "The song's properties (its tag)"},
    {"Ctrl+Q", "Quit"},
    {"F1", "This list"},
    {"Enter, Delete (in the playlist)", "Play the row / take the selected rows out"},
    {"Page Up / Page Down (on the seek bar)", "30 s back / on"},
    {"Media keys", "Play or pause, stop, next, previous"},
};
// Taken from the array, since users of the header see it without a size and need the count to walk
// it.
const int kKeyHelpCount = int(std::size(kKeyHelp));

void showKeyboardShortcuts(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("keyboard-shortcuts-dialog"));
    dialog.setWindowTitle(QStringLiteral("Keyboard Shortcuts - Tonvex"));
    // The dialog is on the stack and owns its child widgets, which go with it when the function
    // returns.
    auto* table = new QTableWidget(kKeyHelpCount, 2, &dialog);
    table->setObjectName(QStringLiteral("keyboard-shortcuts"));
    table->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Does")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setShowGrid(false);
    for (int row = 0; row < kKeyHelpCount; ++row) {
        // The table takes ownership of the items.
        table->setItem(row, 0, new QTableWidgetItem(QString::fromUtf8(kKeyHelp[row].keys)));
        table->setItem(row, 1, new QTableWidgetItem(QString::fromUtf8(kKeyHelp[row].does)));
    }
    // Measures the texts, so it has to come after the rows are filled.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    auto* note = new QLabel(
        QStringLiteral("The keys work from every Tonvex window; typing in a text field types."),
        &dialog);
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // Close has the reject role, so the button box reports it as rejected; without this connection
    // the button would do nothing.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(table);
    layout->addWidget(note);
    layout->addWidget(buttons);
    // Columns of 500 pixels with a frame of 1 ask for 500 + 2 + 24 = 526; columns of 300 ask for
    // 326 and get the minimum of 420.
    const int width = table->horizontalHeader()->length() + table->frameWidth() * 2 + 24;
    // The vertical header is hidden but still knows the row heights, so its length is the height
    // of all rows together.
    dialog.resize(std::max(width, 420),
                  table->verticalHeader()->length() + table->horizontalHeader()->height() + 110);
    dialog.exec();
}

} // namespace tonvex
