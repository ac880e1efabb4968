// SPDX-License-Identifier: MIT
#include "app/playlist_window.h"

#include <algorithm>

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include "app/player_controller.h"
#include "app/playlist_model.h"
#include "app/song_info.h"
#include "media/music_set.h"

namespace tonvex {

QString leftOutSummary(const QStringList& problems) {
    // The media's rule for which to show; one line here, for the status bar.
    std::vector<std::string> lines;
    for (const QString& problem : problems)
        lines.push_back(problem.toStdString());
    const QString shown = QString::fromStdString(summarizeProblems(lines))
                              .replace(QLatin1Char('\n'), QStringLiteral("; "));
    return (problems.size() == 1 ? QStringLiteral("Left out: ")
                                 : QStringLiteral("%1 left out: ").arg(problems.size())) +
           shown;
}

PlaylistWindow::PlaylistWindow(PlayerController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window), controller_(controller) {
    setObjectName(QStringLiteral("playlist"));
    setWindowTitle(QStringLiteral("Playlist - Tonvex"));
    info_ = new SongInfoCache(this);
    model_ = new PlaylistModel(controller_, *info_, this);

    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("playlist-view"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setDragDropMode(QAbstractItemView::DragDrop);
    view_->setDefaultDropAction(Qt::MoveAction);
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

    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("playlist-status"));
    status_->setSizeGripEnabled(true);
    footer_ = new QLabel(status_);
    footer_->setObjectName(QStringLiteral("playlist-footer"));
    status_->addPermanentWidget(footer_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_);
    layout->addWidget(status_);
    resize(620, 320);

    const auto showFooter = [this] { footer_->setText(model_->footer()); };
    connect(model_, &PlaylistModel::footerChanged, this, showFooter);
    connect(model_, &PlaylistModel::placed, this, &PlaylistWindow::select);
    connect(&controller_, &PlayerController::loadFailed, this,
            [this](const QString& path, const QString& reason) {
                showStatus(reason.isEmpty() ? path : path + QStringLiteral(": ") + reason);
            });
    connect(&controller_, &PlayerController::inputsLeftOut, this,
            [this](const QStringList& problems) { showStatus(leftOutSummary(problems)); });
    showFooter();
}

void PlaylistWindow::showStatus(const QString& text) {
    status_->showMessage(text);
}

QString PlaylistWindow::status() const {
    return status_->currentMessage();
}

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

void PlaylistWindow::playSelected() {
    const QModelIndex index = view_->currentIndex();
    if (index.isValid()) controller_.openAt(index.row(), true);
}

void PlaylistWindow::removeSelected() {
    std::vector<int> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    if (rows.empty()) return;
    const int first = *std::min_element(rows.begin(), rows.end());
    controller_.removeRows(rows);
    // The row after the last removed takes the focus, so that Delete can go on.
    if (model_->rowCount() > 0) select({std::min(first, model_->rowCount() - 1)});
}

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
