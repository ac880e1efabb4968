// SPDX-License-Identifier: MIT
// View > Single Window: Now Playing, the playlist and the voice meters as panels of one
// resizable main window (each can be moved, closed or floated), the transport in a toolbar and
// the classic window's menus. The classic window hides meanwhile; the panels are its windows,
// lent to the docks.
#pragma once

#include <QMainWindow>

class QDockWidget;
class QMenu;

namespace tonvex {

class PlayerController;

class SingleWindow : public QMainWindow {
    Q_OBJECT

  public:
    enum Panel { NowPlaying, Playlist, Voices, PanelCount };

    // Owned by `parent`, a window of its own; `menus` are the classic window's, shared.
    SingleWindow(PlayerController& controller, const QList<QMenu*>& menus, QWidget* parent);

    QDockWidget* dock(Panel panel) const { return docks_[panel]; }

  signals:
    // The user closed it: the player ends, as when the classic window closes.
    void closed();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildToolBar();
    void showTitle();

    PlayerController& controller_;
    QDockWidget* docks_[PanelCount];
};

} // namespace tonvex
