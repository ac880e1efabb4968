// SPDX-License-Identifier: MIT
#include "app/playlist_model.h"

#include <QApplication>
#include <QFont>
#include <QMimeData>
#include <QPalette>

#include "app/player_controller.h"
#include "app/song_info.h"
#include "app/song_text.h"
#include "app/system_paths.h"
#include "app/uri_list.h"
#include "media/song_length.h"
#include "media/spc_tag.h"

namespace tonvex {

namespace {

// Rows of one model in one process: a drag from another window or program is no move.
const QString kRowsType = QStringLiteral("application/x-tonvex-queue-rows");
const QString kUriList = QStringLiteral("text/uri-list");

// Names one model in one process: the process id, a colon and the model's address. An address
// alone could turn up in a second process as well, so the id keeps the two apart. It holds no
// blank, which lets dropMimeData split the row data at blanks and find the owner whole as the
// first word.
QByteArray rowsOwner(const PlaylistModel* model) {
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
           QByteArray::number(quintptr(model));
}

} // namespace

// Starts from the length the info gives, and replaces it only while the loop rule is on and the
// loop finder has a known outcome for the song under the engine's current sound model. data() and
// footer() both come here, so the column and the total agree.
PlaylistModel::ShownLength PlaylistModel::lengthOf(const MusicItem& item,
                                                   const SongInfo& info) const {
    ShownLength shown{info.length, info.fade, false};
    const LoopReport* loop = controller_.lengthLoops()
                                 ? controller_.loops().find(item, controller_.engine().soundModel())
                                 : nullptr;
    if (!loop || loop->outcome == LoopReport::Outcome::Unknown) return shown;
    // The tag's play and fade as the info read them, for the one length rule.
    constexpr uint32_t kRate = 1000000;
    SpcTag tag;
    // A guessed length stays out of the tag, so the length rule does not take it for a tagged one.
    if (!info.lengthGuessed) {
        // The tag keeps the play time without the fade, whereas the info's length includes it.
        // With a length of 160 s and a fade of 10 s, 150,000,000 microseconds become 150 *
        // kTagTicksPerSecond ticks. Multiplying before dividing keeps the parts of a second.
        tag.playLength = uint64_t(info.length - info.fade) * kTagTicksPerSecond / kRate;
        tag.fadeLength = uint64_t(info.fade) * kTagTicksPerSecond / kRate;
    }
    const SongLength length =
        songLength(&tag, kRate, std::nullopt, loop, controller_.lengthLoops());
    // At a rate of a million frames a second, a frame is a microsecond, so the counts need no
    // conversion. The fade is what lies between its start and the end.
    return {qint64(length.frames), qint64(length.frames - length.fadeStart), true};
}

PlaylistModel::PlaylistModel(PlayerController& controller, SongInfoCache& info, QObject* parent)
    : QAbstractTableModel(parent), controller_(controller), info_(info) {
    connect(&controller_, &PlayerController::queueChanged, this, [this] {
        // The rows have changed already; views only need to read them again.
        beginResetModel();
        // Set inside the reset, so that views reading the rows again at its end already find the
        // right one marked as playing.
        current_ = controller_.currentIndex();
        endResetModel();
        info_.request(controller_.queue());
        emit footerChanged();
    });
    connect(&controller_, &PlayerController::rowChanged, this, [this](int row) {
        if (row < 0 || row >= rowCount()) return;
        current_ = controller_.currentIndex();
        // Only this row is announced; a row that loses its mark needs a rowChanged of its own to
        // be redrawn.
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        emit footerChanged();
    });
    connect(&controller_, &PlayerController::tagEncodingChanged, this, [this](TagEncoding e) {
        info_.setTagEncoding(e);
        info_.request(controller_.queue());
    });
    connect(&controller_, &PlayerController::tagRead, this, [this](const MusicItem& item) {
        // Forgotten before the request, so that what was kept from the old tag does not answer for
        // the new one.
        info_.forget(item);
        info_.request(controller_.queue());
    });
    connect(&info_, &SongInfoCache::infoReady, this, [this] {
        // Without the check an empty queue would make the last row -1 and the index invalid. File
        // lies outside the range because its text comes from the path, not from the info.
        if (rowCount() > 0) emit dataChanged(index(0, Title), index(rowCount() - 1, Length));
        emit footerChanged();
    });
    const auto lengthsChanged = [this] {
        if (rowCount() > 0) emit dataChanged(index(0, Length), index(rowCount() - 1, Length));
        emit footerChanged();
    };
    connect(&controller_, &PlayerController::loopsMeasured, this, lengthsChanged);
    connect(&controller_, &PlayerController::lengthLoopsChanged, this, lengthsChanged);
    // The queue may have been filled before this model existed, and no signal will tell of that,
    // so the state is fetched once here.
    current_ = controller_.currentIndex();
    info_.setTagEncoding(controller_.tagEncoding());
    info_.request(controller_.queue());
}

int PlaylistModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : controller_.queueSize();
}

int PlaylistModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PlaylistModel::data(const QModelIndex& index, int role) const {
    // A view may still hold an index from a longer queue, and itemAt must not be asked for a row
    // past the end.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int row = index.row();
    const MusicItem& item = controller_.itemAt(row);
    const QString& failure = controller_.failureAt(row);
    const bool playing = row == current_;
    switch (role) {
    case Qt::DisplayRole: {
        // Null until the song has been read. The cells then make do with the file name or stay
        // empty, and infoReady has them drawn again.
        const SongInfo* info = info_.find(item);
        switch (Column(index.column())) {
        case Position: {
            // The marks read without colour too.
            const QString number = QString::number(row + 1);
            // Playing wins over failed, so a row carries one mark at most. Row 2 shows "3" after
            // the mark, as rows count from 0 and positions from 1.
            if (playing) return QStringLiteral("\u25B6 ") + number;
            if (!failure.isEmpty()) return QStringLiteral("\u2715 ") + number;
            return number;
        }
        case Title:
            if (!info) return displayPath(item.name());
            return info->noSpcHeader ? info->title + QStringLiteral(" (no SPC header)")
                                     : info->title;
        case Game: return info ? info->game : QString();
        case Length: {
            if (!info) return QString();
            const ShownLength l = lengthOf(item, *info);
            // A measured length carries its own mark and is never passed on as guessed, even where
            // the info's length was.
            return l.measured
                       ? QString::fromUtf16(kMeasuredMark) + lengthText(l.length, l.fade, false)
                       : lengthText(l.length, l.fade, info->lengthGuessed);
        }
        case File: return displayPath(item.name());
        case ColumnCount: break;
        }
        return {};
    }
    case Qt::ToolTipRole:
        // The reason for a failure takes the place of the path. Otherwise a song in an archive
        // shows as the archive's path, a slash and the member.
        if (!failure.isEmpty()) return failure;
        return item.member.empty()
                   ? displayPath(item.path)
                   : displayPath(item.path) + QLatin1Char('/') + displayPath(item.member);
    case Qt::FontRole:
        if (playing) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::ForegroundRole:
        if (!failure.isEmpty()) return QApplication::palette().brush(QPalette::PlaceholderText);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == Position || index.column() == Length)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default: return {};
    }
}

QVariant PlaylistModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // In the order of Column, which indexes it; a new column needs its name at the same place.
    static const char* const kNames[] = {"#", "Title", "Game", "Length", "File"};
    return section >= 0 && section < ColumnCount ? QLatin1String(kNames[section]) : QString();
}

Qt::ItemFlags PlaylistModel::flags(const QModelIndex& index) const {
    // Drops land between rows, never on one.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

QStringList PlaylistModel::mimeTypes() const {
    return {kRowsType, kUriList};
}

// Writes the owner and then the row numbers, parted by blanks: rows 2 and 5 give the owner
// followed by " 2 5". A selected row arrives as one index for each of its columns, so rows already
// seen are skipped.
QMimeData* PlaylistModel::mimeData(const QModelIndexList& indexes) const {
    QByteArray rows = rowsOwner(this);
    QList<int> seen;
    for (const QModelIndex& index : indexes) {
        if (!index.isValid() || seen.contains(index.row())) continue;
        seen << index.row();
        rows += ' ' + QByteArray::number(index.row());
    }
    auto* mime = new QMimeData;
    mime->setData(kRowsType, rows);
    return mime;
}

Qt::DropActions PlaylistModel::supportedDropActions() const {
    return Qt::MoveAction | Qt::CopyAction;
}

Qt::DropActions PlaylistModel::supportedDragActions() const {
    return Qt::MoveAction;
}

bool PlaylistModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                 const QModelIndex& parent) {
    if (action == Qt::IgnoreAction || !data) return false;
    // Qt passes -1 when the drop is not between two rows: on an item it goes before that item, on
    // the empty space to the end.
    if (row < 0) row = parent.isValid() ? parent.row() : rowCount();
    if (data->hasFormat(kRowsType)) {
        const QList<QByteArray> words = data->data(kRowsType).split(' ');
        // Row numbers mean something only in the queue they came from, so another model's rows are
        // refused.
        if (words.isEmpty() || words.front() != rowsOwner(this)) return false;
        std::vector<int> rows;
        for (qsizetype i = 1; i < words.size(); ++i) {
            bool ok = false;
            const int r = words[i].toInt(&ok);
            if (ok) rows.push_back(r);
        }
        // The queue itself is reordered here. After a move the view also asks the model to remove
        // the dragged rows; this model does not override removeRows, so that request changes
        // nothing. An override would have to allow for it.
        const std::vector<int> moved = controller_.moveRows(rows, row);
        emit placed(moved);
        return !moved.empty();
    }
    if (data->hasFormat(kUriList)) {
        const std::vector<std::string> paths = droppedPaths(data->data(kUriList));
        if (paths.empty()) return false;
        emit placed(controller_.insertInputs(paths, row));
        return true;
    }
    return false;
}

// Adds up the lengths on every call, leaving out songs not read yet: with one song of 90 s and one
// unread, the total is 90 s. Without a current song the position shows as "-".
QString PlaylistModel::footer() const {
    qint64 total = 0;
    for (int row = 0; row < rowCount(); ++row)
        if (const SongInfo* info = info_.find(controller_.itemAt(row)))
            total += lengthOf(controller_.itemAt(row), *info).length;
    const QString current = current_ >= 0 ? QString::number(current_ + 1) : QStringLiteral("-");
    return QStringLiteral("%1 of %2 \u00B7 %3").arg(current).arg(rowCount()).arg(clockText(total));
}

} // namespace tonvex
