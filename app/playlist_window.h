// SPDX-License-Identifier: MIT
// View > Playlist: the play queue as a window of its own beside the classic one. Double-click
// or Enter plays a song, Delete takes the selection out, rows are dragged to reorder, and
// files dropped on it join the queue where they fall. Its status bar tells what could not be
// loaded or was left out; the footer says which song plays, of how many, and how long they
// last.
#pragma once

#include <QWidget>

class QLabel;
class QStatusBar;
class QTableView;

namespace tonvex {

class PlayerController;
class PlaylistModel;
class SongInfoCache;

class PlaylistWindow : public QWidget {
    Q_OBJECT

  public:
    // A window of its own, owned by `parent` (so that it takes input while `parent` runs
    // modally).
    PlaylistWindow(PlayerController& controller, QWidget* parent);

    QTableView* view() const { return view_; }
    PlaylistModel* model() const { return model_; }
    SongInfoCache& songInfo() { return *info_; }
    // Shows `text` in the status bar until the next message.
    void showStatus(const QString& text);
    QString status() const;

  signals:
    void visibilityChanged(bool visible);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void playSelected();
    void removeSelected();
    void select(const std::vector<int>& rows);

    PlayerController& controller_;
    SongInfoCache* info_;
    PlaylistModel* model_;
    QTableView* view_;
    QStatusBar* status_;
    QLabel* footer_;
};

// "2 left out: a.spc: reason; b.spc: reason", the first few of `problems` and how many more.
QString leftOutSummary(const QStringList& problems);

} // namespace tonvex
