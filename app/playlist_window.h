// SPDX-License-Identifier: MIT
// View > Playlist: the play queue as a window of its own beside the classic one. Double-click
// or Enter plays a song, Delete takes the selection out, rows are dragged to reorder, files
// dropped on it join the queue where they fall, a click on a column's header sorts the queue
// by it, the search field shows only the songs that match, and a right-click offers play,
// remove, show in folder and properties. Its status bar tells what could not be loaded or was left
// out, for as long as it holds; the footer says which song plays, of how many, and how long they
// last.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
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
    QLineEdit* search() const { return search_; }
    // Sorts the queue by `column` (PlaylistModel::Column), ascending or not.
    void sortBy(int column, Qt::SortOrder order);
    // The right-click menu for the rows selected; the caller owns it.
    QMenu* contextMenu();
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
    void showSelectedInFolder();
    // File > Properties for the row: the song playing, or a file of the queue.
    void showPropertiesOfSelected();
    void select(const std::vector<int>& rows);
    void applySearch();
    // Drops the status when what it says no longer holds: the song that failed has gone from
    // the queue or has loaded since.
    void checkStatus();

    PlayerController& controller_;
    SongInfoCache* info_;
    PlaylistModel* model_;
    QTableView* view_;
    QLineEdit* search_;
    QStatusBar* status_;
    QLabel* statusText_;
    QLabel* footer_;
    QString failedPath_; // the song the status tells of, if it tells of a failure
};

// "2 left out: a.spc: reason; b.spc: reason", the first few of `problems` and how many more.
QString leftOutSummary(const QStringList& problems);

} // namespace tonvex
