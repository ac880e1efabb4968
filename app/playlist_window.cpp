// SPDX-License-Identifier: MIT
#include "app/playlist_window.h"

#include <algorithm>

#include <memory>

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include "app/player_controller.h"
#include "app/playlist_model.h"
#include "app/properties_dialog.h"
#include "app/song_info.h"
#include "app/system_paths.h"
#include "media/music_set.h"
#include "media/spc_tag.h"

namespace tonvex {

// Shows the play queue as a table with a search field above it and a status line and footer below.
// User actions go to the controller as calls to open, remove or sort; the table is not edited
// directly, and the results come back through the signals of the controller and the model. Most
// commands act on the view's current row, while removal takes the whole selection. Searching only
// hides rows in the view and leaves the queue alone. The status line also remembers which path
// failed, so that its message can go once that failure no longer stands in the queue.
QString leftOutSummary(const QStringList& problems) {
    // The media's rule for which to show; one line here, for the status bar.
    std::vector<std::string> lines;
    for (const QString& problem : problems)
        lines.push_back(problem.toStdString());
    const QString shown = QString::fromStdString(summarizeProblems(lines))
                              .replace(QLatin1Char('\n'), QStringLiteral("; "));
    // The number counts all the problems, however many the summary names. One problem reads "Left
    // out: " and its text; three read "3 left out: " and the summary.
    return (problems.size() == 1 ? QStringLiteral("Left out: ")
                                 : QStringLiteral("%1 left out: ").arg(problems.size())) +
           shown;
}

PlaylistWindow::PlaylistWindow(PlayerController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window), controller_(controller) {
    setObjectName(QStringLiteral("playlist"));
    setWindowTitle(QStringLiteral("Playlist - Tonvex"));
    // Made before the model, which takes a reference to it and requests the songs' infos in its
    // constructor.
    info_ = new SongInfoCache(this);
    model_ = new PlaylistModel(controller_, *info_, this);

    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("playlist-view"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setDragDropMode(QAbstractItemView::DragDrop);
    view_->setDefaultDropAction(Qt::MoveAction);
    // With overwriting off, a drop inserts between rows instead of replacing the cells under it.
    view_->setDragDropOverwriteMode(false);
    view_->setDropIndicatorShown(true);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setShowGrid(false);
    view_->setWordWrap(false);
    view_->setAlternatingRowColors(true);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = view_->horizontalHeader();
    header->setSectionResizeMode(PlaylistModel::Title, QHeaderView::Stretch);
    for (int column : {int(PlaylistModel::Position), int(PlaylistModel::Length)})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->resizeSection(PlaylistModel::Game, 160);
    header->resizeSection(PlaylistModel::File, 160);
    // Enter, and a double-click, as the platform activates an item.
    connect(view_, &QAbstractItemView::activated, this, &PlaylistWindow::playSelected);

    // Delete as a key of the list itself: the view would take it as a shortcut override.
    view_->installEventFilter(this);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu is a child of the window and would otherwise stay until the window goes, one
        // more for each right-click; the pointer deletes it once exec returns.
        std::unique_ptr<QMenu> menu(contextMenu());
        menu->exec(view_->viewport()->mapToGlobal(at));
    });
    // The header turns its indicator at each click, ascending first; the queue follows it.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // No column is marked at first, since the queue stands in its own order. This comes before the
    // connection below, so that it cannot set off a sort.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &PlaylistWindow::sortBy);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("playlist-search"));
    search_->setPlaceholderText(QStringLiteral("Search title, game or file (Ctrl+F)"));
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, &PlaylistWindow::applySearch);
    auto* find = new QAction(this);
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, search_, [this] {
        search_->setFocus();
        search_->selectAll();
    });
    // The action is in no menu; adding it to the window is what makes its shortcut work there.
    addAction(find);

    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("playlist-status"));
    status_->setSizeGripEnabled(true);
    // A label of its own, which gives way to the footer rather than running under it.
    statusText_ = new QLabel(status_);
    statusText_->setObjectName(QStringLiteral("playlist-status-text"));
    // The label's text has no say in its width, so a long message is cut off and does not force
    // the window wider. The tooltip holds the whole text.
    statusText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_->addWidget(statusText_, 1);
    footer_ = new QLabel(status_);
    footer_->setObjectName(QStringLiteral("playlist-footer"));
    status_->addPermanentWidget(footer_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(search_);
    layout->addWidget(view_);
    layout->addWidget(status_);
    resize(620, 320);

    const auto showFooter = [this] { footer_->setText(model_->footer()); };
    connect(model_, &PlaylistModel::footerChanged, this, showFooter);
    connect(model_, &PlaylistModel::placed, this, &PlaylistWindow::select);
    connect(&controller_, &PlayerController::loadFailed, this,
            [this](const QString& path, const QString& reason) {
                showStatus(reason.isEmpty() ? path : path + QStringLiteral(": ") + reason);
                // Must follow showStatus, which clears the remembered path. Set the other way
                // round, checkStatus would never take the message down.
                failedPath_ = path;
            });
    // No path is remembered for this message, so checkStatus leaves it until another text replaces
    // it.
    connect(&controller_, &PlayerController::inputsLeftOut, this,
            [this](const QStringList& problems) { showStatus(leftOutSummary(problems)); });
    connect(&controller_, &PlayerController::queueReplacing, this,
            [this] { showStatus(QString()); });
    connect(&controller_, &PlayerController::queueChanged, this, &PlaylistWindow::checkStatus);
    connect(&controller_, &PlayerController::rowChanged, this, &PlaylistWindow::checkStatus);
    // Hidden rows are kept by the view per row, not per song, so after a reset the search has to
    // be applied again. The same goes for changed data: a title that has just been read may match
    // where the file name did not.
    connect(model_, &QAbstractItemModel::modelReset, this, &PlaylistWindow::applySearch);
    connect(model_, &QAbstractItemModel::dataChanged, this, &PlaylistWindow::applySearch);
    showFooter();
}

// Replaces the message and forgets the failed path, so that each new text starts out unconnected
// to a failure; the loadFailed handler sets the path again afterwards.
void PlaylistWindow::showStatus(const QString& text) {
    statusText_->setText(text);
    statusText_->setToolTip(text);
    failedPath_.clear();
}

QString PlaylistWindow::status() const {
    return statusText_->text();
}

// Takes down a failure message once no failed row has its path any more, such as after the song
// was removed or its failure was cleared. If the same file stands in the queue twice, one failed
// row is enough to keep the message.
void PlaylistWindow::checkStatus() {
    if (failedPath_.isEmpty()) return;
    for (int row = 0; row < controller_.queueSize(); ++row)
        if (!controller_.failureAt(row).isEmpty() &&
            itemPath(controller_.itemAt(row)) == failedPath_)
            return;
    showStatus(QString());
}

// Compares the text the cells show, not the stored info, so a song not read yet is found by its
// file name. Blanks around the search text do not count, upper and lower case are alike, and an
// empty search shows every row.
void PlaylistWindow::applySearch() {
    const QString text = search_->text().trimmed();
    for (int row = 0; row < model_->rowCount(); ++row) {
        bool shown = text.isEmpty();
        for (int column :
             {int(PlaylistModel::Title), int(PlaylistModel::Game), int(PlaylistModel::File)})
            shown =
                shown ||
                model_->index(row, column).data().toString().contains(text, Qt::CaseInsensitive);
        view_->setRowHidden(row, !shown);
    }
}

void PlaylistWindow::sortBy(int column, Qt::SortOrder order) {
    if (column == PlaylistModel::Position) return; // the queue's own order is what it shows
    const auto key = [this, column](const MusicItem& item) -> QVariant {
        if (column == PlaylistModel::File) return displayPath(item.name());
        // Unlike find, get returns a reference, so each song has a key to sort by even if its row
        // has not shown its info yet.
        const SongInfo& song = info_->get(item);
        if (column == PlaylistModel::Length) return song.length;
        return column == PlaylistModel::Title ? song.title : song.game;
    };
    controller_.sortQueue([&](const MusicItem& a, const MusicItem& b) {
        // Descending order swaps the two items rather than negating the result. Negated, two songs
        // with equal titles would each come before the other, which a sort's comparison must not
        // say; swapped, both ways give false.
        const QVariant x = key(order == Qt::AscendingOrder ? a : b);
        const QVariant y = key(order == Qt::AscendingOrder ? b : a);
        // Compared as numbers: as text, 100000000 would come before 90000000.
        if (column == PlaylistModel::Length) return x.toLongLong() < y.toLongLong();
        return QString::localeAwareCompare(x.toString(), y.toString()) < 0;
    });
    // The header's signal is connected to this method, so setting the indicator unblocked could
    // start another sort. The blocker ends with the method.
    const QSignalBlocker quiet(view_->horizontalHeader());
    view_->horizontalHeader()->setSortIndicator(column, order);
}

// Builds a new menu at each call and leaves deleting it to the caller. What is enabled is settled
// here, from the selection at this moment.
QMenu* PlaylistWindow::contextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("playlist-menu"));
    const bool any = view_->selectionModel()->hasSelection();
    QAction* play = menu->addAction(QStringLiteral("&Play"), this, &PlaylistWindow::playSelected);
    play->setObjectName(QStringLiteral("playlist-play"));
    QAction* remove =
        menu->addAction(QStringLiteral("&Remove"), this, &PlaylistWindow::removeSelected);
    remove->setObjectName(QStringLiteral("playlist-remove"));
    QAction* folder = menu->addAction(QStringLiteral("Show in &Folder"), this,
                                      &PlaylistWindow::showSelectedInFolder);
    folder->setObjectName(QStringLiteral("playlist-show-in-folder"));
    QAction* properties = menu->addAction(QStringLiteral("Pr&operties..."), this,
                                          &PlaylistWindow::showPropertiesOfSelected);
    properties->setObjectName(QStringLiteral("playlist-properties"));
    for (QAction* action : {play, remove, folder, properties})
        action->setEnabled(any);
    // The tag of a song inside an archive is at hand only while it plays.
    const QModelIndex current = view_->currentIndex();
    if (any && current.isValid() && current.row() != controller_.currentIndex() &&
        !controller_.itemAt(current.row()).member.empty())
        properties->setEnabled(false);
    return menu;
}

void PlaylistWindow::showPropertiesOfSelected() {
    const QModelIndex index = view_->currentIndex();
    if (!index.isValid()) return;
    const bool playing = index.row() == controller_.currentIndex();
    // A copy, because the dialog runs an event loop in which the queue can change under a
    // reference.
    const MusicItem item = controller_.itemAt(index.row());
    // The playing song's tag comes from the controller, which has it even for a song in an
    // archive. A plain file is read here; any other archive member would keep the empty tag, which
    // is why contextMenu disables the item for it.
    SpcTag tag = playing ? controller_.tag() : SpcTag{};
    if (!playing && item.member.empty()) readSpcTag(item.path, tag, controller_.tagEncoding());
    PropertiesDialog dialog(item, tag, this);
    // The controller holds the tag it read when the song was loaded, so an accepted edit of the
    // playing song has to be read again.
    if (dialog.exec() == QDialog::Accepted && dialog.editable() && playing) controller_.rereadTag();
}

void PlaylistWindow::showSelectedInFolder() {
    const QModelIndex index = view_->currentIndex();
    if (!index.isValid()) return;
    // An archive's member shows as its archive.
    const QFileInfo file(displayPath(controller_.itemAt(index.row()).path));
    QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
}

// Returning true keeps the key from the view. Only the view is watched, so Delete in the search
// field still edits the text.
bool PlaylistWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Delete)) {
        removeSelected();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PlaylistWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit visibilityChanged(true);
}

void PlaylistWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only the window's own closing; a minimised or a hidden owner leaves it shown.
    if (!isMinimized()) emit visibilityChanged(false);
}

// Plays the current row alone, even when several are selected. It serves both the menu and the
// view's activated signal.
void PlaylistWindow::playSelected() {
    const QModelIndex index = view_->currentIndex();
    if (index.isValid()) controller_.openAt(index.row(), true);
}

void PlaylistWindow::removeSelected() {
    // Row numbers are collected before anything is removed, as the model's reset makes the indexes
    // invalid.
    std::vector<int> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The minimum below is dereferenced, which needs at least one row.
    if (rows.empty()) return;
    // Removing rows 2 and 4 of six leaves four, and min(2, 3) selects row 2, the former row 3.
    // Removing the last row, 5, leaves five, and min(5, 4) selects the new last row.
    const int first = *std::min_element(rows.begin(), rows.end());
    controller_.removeRows(rows);
    // The row after the last removed takes the focus, so that Delete can go on.
    if (model_->rowCount() > 0) select({std::min(first, model_->rowCount() - 1)});
}

// Replaces the selection with `rows`, whether they were just dropped or follow a removal. The
// numbers must be those after the queue changed. With no rows the selection ends up empty and the
// current index is not moved.
void PlaylistWindow::select(const std::vector<int>& rows) {
    QItemSelectionModel* selection = view_->selectionModel();
    selection->clearSelection();
    for (int row : rows)
        selection->select(model_->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (!rows.empty())
        selection->setCurrentIndex(model_->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
}

} // namespace tonvex
