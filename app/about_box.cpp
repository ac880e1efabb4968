// SPDX-License-Identifier: MIT
#include "app/about_box.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "app/resources.h"

namespace tonvex {

// Shows a modal message box with the program's icon, name, version and credits, and returns once
// the user closes it.
void showAboutBox(QWidget* parent) {
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("about-box"));
    box.setWindowTitle(QStringLiteral("About Tonvex"));
    box.setIconPixmap(resourceIcon(QStringLiteral("tonvex")).pixmap(64, 64));
    // The bold tag makes Qt show the line as rich text; the version is the one main sets on the
    // application.
    box.setText(QStringLiteral("<b>Tonvex</b> %1").arg(QCoreApplication::applicationVersion()));
    box.setInformativeText(QStringLiteral(
        "A player for the music of SNES games.\n\n"
        "Thanks to everyone who took the console's sound chips apart and wrote down how they "
        "work, and to the people who rip and share the music."));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace tonvex
