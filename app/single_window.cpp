// SPDX-License-Identifier: MIT
#include "app/single_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QIcon>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

#include "app/player_controller.h"
#include "app/resources.h"
#include "app/system_paths.h"

namespace tonvex {

// Qt::Window makes this a window of its own although it has a parent, which would otherwise embed
// it. The docks are created empty; their contents are put in through dock().
SingleWindow::SingleWindow(PlayerController& controller, const QList<QMenu*>& menus,
                           QWidget* parent)
    : QMainWindow(parent, Qt::Window), controller_(controller) {
    setObjectName(QStringLiteral("single-window"));
    setWindowIcon(resourceIcon(QStringLiteral("tonvex")));
    setDockNestingEnabled(true);
    // addMenu() does not take ownership, so the menus stay with their owner and can sit in two
    // menu bars.
    for (QMenu* menu : menus)
        menuBar()->addMenu(menu);
    buildToolBar();
    // The rows must stand in the order of the Panel enum, which indexes them and docks_ alike.
    const struct {
        const char* name;
        const char* title;
        Qt::DockWidgetArea area;
    } kDocks[PanelCount] = {{"now-playing-dock", "Now Playing", Qt::TopDockWidgetArea},
                            {"playlist-dock", "Playlist", Qt::BottomDockWidgetArea},
                            {"voices-dock", "Voices", Qt::RightDockWidgetArea}};
    for (int panel = 0; panel < PanelCount; ++panel) {
        auto* dock = new QDockWidget(QLatin1String(kDocks[panel].title), this);
        // saveState() and restoreState() know docks and toolbars by object name; with another
        // name, a saved layout no longer finds its panel.
        dock->setObjectName(QLatin1String(kDocks[panel].name));
        addDockWidget(kDocks[panel].area, dock);
        docks_[panel] = dock;
    }
    resize(760, 560);
    // The signal covers later songs only; the direct call after it covers one already loaded.
    connect(&controller_, &PlayerController::currentChanged, this, &SingleWindow::showTitle);
    showTitle();
}

void SingleWindow::buildToolBar() {
    QToolBar* bar = addToolBar(QStringLiteral("Transport"));
    bar->setObjectName(QStringLiteral("transport"));
    bar->setIconSize(QSize(16, 16));
    // Each name serves twice: "play" is the icon :/buttons/play.png and the action's object name
    // "toolbar-play".
    const struct {
        const char* name;
        const char* text;
        void (PlayerController::*operation)();
    } kButtons[] = {{"rewind", "Back to the start", &PlayerController::rewind},
                    {"play", "Play", &PlayerController::play},
                    {"pause", "Pause", &PlayerController::pause},
                    {"stop", "Stop", &PlayerController::stop}};
    for (const auto& button : kButtons) {
        QAction* action = bar->addAction(
            QIcon(QStringLiteral(":/buttons/%1.png").arg(QLatin1String(button.name))),
            QLatin1String(button.text));
        action->setObjectName(QStringLiteral("toolbar-") + QLatin1String(button.name));
        connect(action, &QAction::triggered, &controller_, button.operation);
    }
    bar->addSeparator();
    // These two take the style's own icons, so they stay outside the table above.
    QAction* previous = bar->addAction(style()->standardIcon(QStyle::SP_MediaSkipBackward),
                                       QStringLiteral("Previous song"));
    previous->setObjectName(QStringLiteral("toolbar-previous"));
    connect(previous, &QAction::triggered, &controller_, &PlayerController::previous);
    QAction* next = bar->addAction(style()->standardIcon(QStyle::SP_MediaSkipForward),
                                   QStringLiteral("Next song"));
    next->setObjectName(QStringLiteral("toolbar-next"));
    connect(next, &QAction::triggered, &controller_, &PlayerController::next);
}

void SingleWindow::showTitle() {
    // What plays, as the tag names it; the file's name when the tag names no song.
    QString title = QStringLiteral("Tonvex");
    if (controller_.canPlay()) {
        const QString game = controller_.game();
        // With a game the title reads "Song - Game - Tonvex"; without one the middle part and its
        // dash drop out.
        title = controller_.title() + (game.isEmpty() ? QString() : QStringLiteral(" - ") + game) +
                QStringLiteral(" - Tonvex");
    }
    setWindowTitle(title);
}

// The base class goes first because it settles whether the close is accepted. Merely hiding the
// window sends no close event, so closed() stays silent then.
void SingleWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) emit closed();
}

} // namespace tonvex
