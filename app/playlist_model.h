// SPDX-License-Identifier: MIT
// The play queue as rows for a view: position, title, game, length and file name, the song
// playing and the songs that failed marked. Rows dragged within the view move in the queue;
// files, folders, archives and playlists dropped on it join the queue where they fall.
#pragma once

#include <vector>

#include <QAbstractTableModel>

namespace tonvex {

class PlayerController;
class SongInfoCache;
struct MusicItem;
struct SongInfo;

class PlaylistModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { Position, Title, Game, Length, File, ColumnCount };

    // Follows `controller`'s queue; the titles, games and lengths come from `info` as they are
    // read. Both outlive the model.
    PlaylistModel(PlayerController& controller, SongInfoCache& info, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    // Rows of this model move before `row` (-1: the end; on an item: before it); file URIs
    // join the queue there. placed() then names the rows they took.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // "3 of 24 · 41:07": the song playing, the songs, and their lengths as far as known.
    QString footer() const;

  signals:
    void placed(const std::vector<int>& rows);
    void footerChanged();

  private:
    struct ShownLength {
        qint64 length, fade; // microseconds, the fade within the length
        bool measured;       // by the loop finder, under the length rule of loops
    };
    ShownLength lengthOf(const MusicItem& item, const SongInfo& info) const;

    PlayerController& controller_;
    SongInfoCache& info_;
    int current_ = -1;
};

} // namespace tonvex
