#include "app/player_dialog.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QActionGroup>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QVBoxLayout>

#include "app/dialog_units.h"
#include "app/file_types.h"
#include "app/options_dialog.h"
#include "app/playlist_window.h"
#include "app/resources.h"
#include "app/save_file.h"
#include "app/settings_dialog.h"
#include "app/song_info.h"
#include "app/system_paths.h"
#include "core/sound_module.h"
#include "media/playlist_file.h"

namespace tonvex {

namespace {

constexpr int kWindowWidth = 122;
constexpr int kWindowHeight = 29;
constexpr int kButtonTop = 7;
constexpr int kButtonWidth = 15;
constexpr int kButtonHeight = 14;

// Qt's filter syntax takes the patterns from the last parentheses; with the details hidden the
// list shows the descriptions as they stand. "*" stands for the "*.*" of the description.
const QString kOpenFilters = QStringLiteral(
    "Tonvex Files (*.spc,*.dst) (*.dst *.spc *.sp0 *.sp1 *.sp2 *.sp3 *.sp4 *.sp5 *.sp6 *.sp7 "
    "*.sp8 *.sp9 *.rsn *.rar *.zip *.7z *.m3u8 *.m3u);;"
    "SPC Files (*.spc) (*.spc);;"
    "DSP Stream (*.dst) (*.dst);;"
    "Song Archives (*.rsn,*.rar,*.zip,*.7z) (*.rsn *.rar *.zip *.7z);;"
    "Playlists (*.m3u8,*.m3u) (*.m3u8 *.m3u);;"
    "All Files (*.*) (*)");

constexpr qint64 kSeekStep = 5 * 1000000; // Left and Right, in microseconds

struct TransportButton {
    const char* id;
    const char* name;
    const char* face;
    int left;
    void (PlayerController::*operation)();
    const char* toolTip;
};

constexpr TransportButton kTransportButtons[] = {
    {"1012", "<<", "rewind", 7, &PlayerController::rewind, "Back to the start (Home)"},
    {"1013", ">", "play", 26, &PlayerController::play, "Play (Enter; Space plays and pauses)"},
    {"1014", "||", "pause", 45, &PlayerController::pause, "Pause (Space)"},
    {"1015", "#", "stop", 64, &PlayerController::stop, "Stop (S)"},
};

const QString kUriList = QStringLiteral("text/uri-list");

const QString kPlaylistFilters = QStringLiteral("Playlists (*.m3u8 *.m3u);;All Files (*)");

} // namespace

PlayerDialog::PlayerDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("102"));
    // A window of its own on the taskbar, with a minimise box and no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Tonvex"));
    setWindowIcon(resourceIcon(QStringLiteral("tonvex")));
    setAcceptDrops(true);

    auto* menuBar = new QMenuBar(this);
    // The command ids name the original menu items. Every item is also the window's own, so
    // that its key works wherever the focus is.
    const auto addItem = [this](QMenu* menu, const QString& text, const QKeySequence& key) {
        QAction* action = menu->addAction(text);
        action->setShortcut(key);
        addAction(action);
        return action;
    };
    const auto addCommand = [this](QMenu* menu, const QString& text, const char* id,
                                   void (PlayerDialog::*handler)()) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(id));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    addCommand(file, QStringLiteral("&Open..."), "32771", &PlayerDialog::onFileOpen)
        ->setShortcut(QKeySequence::Open);
    addCommand(file, QStringLiteral("Options..."), "32775", &PlayerDialog::onFileOptions);
    addCommand(file, QStringLiteral("E&xit"), "32772", &PlayerDialog::onFileExit)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    addActions(file->actions());
    file->addSeparator();
    QAction* next = addItem(file, QStringLiteral("&Next Song"), QKeySequence(Qt::Key_N));
    next->setObjectName(QStringLiteral("next"));
    connect(next, &QAction::triggered, &controller_, &PlayerController::next);
    QAction* previous = addItem(file, QStringLiteral("&Previous Song"), QKeySequence(Qt::Key_P));
    previous->setObjectName(QStringLiteral("previous"));
    connect(previous, &QAction::triggered, &controller_, &PlayerController::previous);

    QMenu* audio = menuBar->addMenu(QStringLiteral("&Audio"));
    addCommand(audio, QStringLiteral("&Settings..."), "32774", &PlayerDialog::onAudioSettings);
    audio->addSeparator();
    auto* modes = new QActionGroup(this);
    loopForever_ = audio->addAction(QStringLiteral("&Loop for ever"));
    loopForever_->setObjectName(QStringLiteral("loop-for-ever"));
    tagLength_ = audio->addAction(QStringLiteral("Play the &tag's length, then fade"));
    tagLength_->setObjectName(QStringLiteral("tag-length"));
    for (QAction* mode : {loopForever_, tagLength_}) {
        mode->setCheckable(true);
        modes->addAction(mode);
    }
    loopForever_->setChecked(true);
    connect(loopForever_, &QAction::triggered, this,
            [this] { controller_.setPlayMode(PlayMode::LoopForever); });
    connect(tagLength_, &QAction::triggered, this,
            [this] { controller_.setPlayMode(PlayMode::TagLength); });

    // A submenu: a fifth menu would not fit the window's fixed width.
    QMenu* voices = audio->addMenu(QStringLiteral("&Voices"));
    voices->setObjectName(QStringLiteral("voices"));
    for (int v = 0; v < 8; ++v) {
        voices_[v] = addItem(voices, QStringLiteral("Mute Voice &%1").arg(v + 1),
                             QKeySequence(Qt::Key_1 + v));
        voices_[v]->setObjectName(QStringLiteral("voice-%1").arg(v + 1));
        voices_[v]->setCheckable(true);
        connect(voices_[v], &QAction::toggled, this,
                [this, v](bool muted) { controller_.setVoiceMuted(v, muted); });
    }
    voices->addSeparator();
    QAction* unmute = voices->addAction(QStringLiteral("&Unmute All"));
    unmute->setObjectName(QStringLiteral("unmute-all"));
    connect(unmute, &QAction::triggered, &controller_, &PlayerController::unmuteAll);

    QMenu* view = menuBar->addMenu(QStringLiteral("Vie&w"));
    showDetails_ = view->addAction(QStringLiteral("&Details"));
    showDetails_->setObjectName(QStringLiteral("details"));
    showDetails_->setCheckable(true);

    playlist_ = new PlaylistWindow(controller_, this);
    addQueueMenus(file, audio, view);

    QMenu* help = menuBar->addMenu(QStringLiteral("&Help"));
    addCommand(help, QStringLiteral("&About..."), "32773", &PlayerDialog::onHelpAbout);

    const DialogUnits units(font());
    auto* client = new QWidget(this);
    client->setFixedSize(units.size(kWindowWidth, kWindowHeight));
    for (const TransportButton& entry : kTransportButtons) {
        // The names are the buttons' texts; each shows its picture instead.
        auto* button = new QPushButton(client);
        button->setObjectName(QLatin1String(entry.id));
        button->setAccessibleName(QLatin1String(entry.name));
        button->setToolTip(QLatin1String(entry.toolTip));
        button->setIcon(QIcon(QStringLiteral(":/buttons/%1.png").arg(QLatin1String(entry.face))));
        button->setIconSize(QSize(16, 16));
        button->setGeometry(units.rect(entry.left, kButtonTop, kButtonWidth, kButtonHeight));
        connect(button, &QPushButton::clicked, &controller_, entry.operation);
    }
    playButton()->setDefault(true);

    // Keys of their own, beside the menus' and the buttons' Enter.
    const auto addKey = [this](const QKeySequence& key, auto slot) {
        auto* action = new QAction(this);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
    };
    addKey(QKeySequence(Qt::Key_Space), [this] { controller_.playPause(); });
    addKey(QKeySequence(Qt::Key_Home), [this] { controller_.rewind(); });
    addKey(QKeySequence(Qt::Key_S), [this] { controller_.stop(); });
    addKey(QKeySequence(Qt::Key_Left), [this] { controller_.seekBy(-kSeekStep); });
    addKey(QKeySequence(Qt::Key_Right), [this] { controller_.seekBy(kSeekStep); });
    addKey(QKeySequence(Qt::Key_MediaPlay), [this] { controller_.playPause(); });
    addKey(QKeySequence(Qt::Key_MediaTogglePlayPause), [this] { controller_.playPause(); });
    addKey(QKeySequence(Qt::Key_MediaStop), [this] { controller_.stop(); });
    addKey(QKeySequence(Qt::Key_MediaNext), [this] { controller_.next(); });
    addKey(QKeySequence(Qt::Key_MediaPrevious), [this] { controller_.previous(); });

    // One line of what plays, shown on request; the window's tooltip says the same always.
    details_ = new QLabel(this);
    details_->setObjectName(QStringLiteral("details"));
    details_->setContentsMargins(units.size(4, 0).width(), 0, units.size(4, 0).width(),
                                 units.size(0, 3).height());
    details_->setFixedWidth(client->width());
    details_->setVisible(false);
    connect(showDetails_, &QAction::toggled, details_, &QLabel::setVisible);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addWidget(client);
    layout->addWidget(details_);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(&controller_, &PlayerController::currentChanged, this, [this] {
        showLoadedFileName();
        if (const MusicItem* item = controller_.currentItem()) {
            std::error_code error;
            const auto file = std::filesystem::absolute(item->path, error);
            if (!error) lastFolder_ = file.parent_path().string();
        }
    });
    connect(&controller_, &PlayerController::summaryChanged, this, &PlayerDialog::showSummary);
    connect(&controller_, &PlayerController::mutedVoicesChanged, this,
            &PlayerDialog::showMutedVoices);
    connect(&controller_, &PlayerController::playModeChanged, this, &PlayerDialog::showPlayMode);
    connect(&controller_, &PlayerController::repeatChanged, this, &PlayerDialog::showRepeat);
    connect(&controller_, &PlayerController::shuffleChanged, shuffle_, &QAction::setChecked);
    showMutedVoices(controller_.mutedVoices());
    showSummary();
}

PlayerDialog::~PlayerDialog() {
    engine::closeOutput();
}

void PlayerDialog::applySettings(const Settings& settings) {
    controller_.setPlayMode(settings.playMode);
    showPlayMode(settings.playMode);
    controller_.setRepeat(settings.repeat);
    showRepeat(settings.repeat);
    controller_.setShuffle(settings.shuffle);
    shuffle_->setChecked(settings.shuffle);
    showDetails_->setChecked(settings.showDetails);
    lastFolder_ = settings.lastFolder;
    if (!settings.playlistGeometry.isEmpty()) playlist_->restoreGeometry(settings.playlistGeometry);
    // Shown with the window, not before it.
    showPlaylist_->setChecked(settings.showPlaylist);
}

void PlayerDialog::storeSettingsIn(Settings& settings) const {
    settings.playMode = controller_.playMode();
    settings.repeat = controller_.repeat();
    settings.shuffle = controller_.shuffle();
    settings.showDetails = showDetails_->isChecked();
    settings.lastFolder = lastFolder_;
    settings.showPlaylist = showPlaylist_->isChecked();
    settings.playlistGeometry = playlist_->saveGeometry();
    settings.queueIndex = controller_.currentIndex();
    const MusicItem* song = controller_.currentIndex() >= 0 ? controller_.currentItem() : nullptr;
    settings.queueSong = song ? song->path : std::string();
    settings.queueMember = song ? song->member : std::string();
    settings.queuePosition = controller_.currentIndex() >= 0 ? controller_.position() : 0;
}

void PlayerDialog::addQueueMenus(QMenu* file, QMenu* audio, QMenu* view) {
    file->addSeparator();
    QAction* openPlaylist = file->addAction(QStringLiteral("Open P&laylist..."));
    openPlaylist->setObjectName(QStringLiteral("open-playlist"));
    connect(openPlaylist, &QAction::triggered, this, &PlayerDialog::onOpenPlaylist);
    QAction* savePlaylist = file->addAction(QStringLiteral("Sa&ve Playlist..."));
    savePlaylist->setObjectName(QStringLiteral("save-playlist"));
    savePlaylist->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    addAction(savePlaylist);
    connect(savePlaylist, &QAction::triggered, this, &PlayerDialog::onSavePlaylist);

    audio->addSeparator();
    QMenu* repeat = audio->addMenu(QStringLiteral("&Repeat"));
    repeat->setObjectName(QStringLiteral("repeat"));
    auto* repeats = new QActionGroup(this);
    const struct {
        const char* text;
        const char* name;
        Repeat repeat;
    } kRepeats[] = {{"&Off", "repeat-off", Repeat::Off},
                    {"The Whole &Queue", "repeat-queue", Repeat::Queue},
                    {"One &Song", "repeat-one", Repeat::One}};
    for (const auto& choice : kRepeats) {
        QAction* action = repeat->addAction(QLatin1String(choice.text));
        action->setObjectName(QLatin1String(choice.name));
        action->setCheckable(true);
        repeats->addAction(action);
        repeat_[int(choice.repeat)] = action;
        connect(action, &QAction::triggered, this,
                [this, r = choice.repeat] { controller_.setRepeat(r); });
    }
    repeat_[int(Repeat::Off)]->setChecked(true);
    shuffle_ = audio->addAction(QStringLiteral("S&huffle"));
    shuffle_->setObjectName(QStringLiteral("shuffle"));
    shuffle_->setCheckable(true);
    connect(shuffle_, &QAction::triggered, &controller_, &PlayerController::setShuffle);

    showPlaylist_ = view->addAction(QStringLiteral("&Playlist"));
    showPlaylist_->setObjectName(QStringLiteral("playlist"));
    showPlaylist_->setCheckable(true);
    showPlaylist_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    addAction(showPlaylist_);
    connect(showPlaylist_, &QAction::toggled, this, [this](bool shown) {
        if (shown && isVisible())
            playlist_->show();
        else if (!shown)
            playlist_->hide();
    });
    connect(playlist_, &PlaylistWindow::visibilityChanged, this, [this](bool shown) {
        // The window's own close box; the main window's end leaves the choice as it was.
        if (!shown && !isVisible()) return;
        const QSignalBlocker quiet(showPlaylist_);
        showPlaylist_->setChecked(shown);
    });
}

void PlayerDialog::showRepeat(Repeat repeat) {
    repeat_[int(repeat)]->setChecked(true);
}

QPushButton* PlayerDialog::playButton() const {
    return findChild<QPushButton*>(QStringLiteral("1013"));
}

int PlayerDialog::run() {
    initialise();
    return exec();
}

void PlayerDialog::initialise() {
    if (player.fileLoaded) {
        showLoadedFileName();
        if (!restored_) {
            engine::openOutput();
            controller_.play();
        }
    }
    if (showPlaylist_->isChecked()) playlist_->show();
    playButton()->setFocus();
}

void PlayerDialog::openCommandLine(const std::vector<std::string>& arguments) {
    openWithOneBox([&] {
        return controller_.openInputs(arguments, engine::ExtensionRule::FirstDotOfPath, false,
                                      false);
    });
}

void PlayerDialog::restoreQueue(const std::vector<MusicItem>& items, int index, qint64 position) {
    controller_.restoreQueue(items, index, position);
    restored_ = player.fileLoaded;
}

void PlayerDialog::openWithOneBox(const std::function<bool()>& open) {
    QStringList failures, reasons, leftOut;
    const QMetaObject::Connection failed = connect(
        &controller_, &PlayerController::loadFailed, this,
        [&](const QString& path, const QString& reason) { failures << path, reasons << reason; });
    const QMetaObject::Connection left =
        connect(&controller_, &PlayerController::inputsLeftOut, this,
                [&](const QStringList& problems) { leftOut << problems; });
    const bool opened = open();
    disconnect(failed);
    disconnect(left);
    // Left-out members of a set that plays are only told of; a set of which nothing plays
    // gets the box too.
    if (!opened && failures.isEmpty() && !leftOut.isEmpty()) {
        failures << leftOut.front();
        reasons << QString();
    }
    if (failures.isEmpty() || boxUp_) return;
    QString reason = reasons.front();
    if (failures.size() > 1)
        reason += (reason.isEmpty() ? QString() : QStringLiteral("\n")) +
                  QStringLiteral("%1 more could not be loaded (View > Playlist lists them).")
                      .arg(failures.size() - 1);
    boxUp_ = true;
    showLoadFailure(isVisible() ? this : nullptr, failures.front(), reason);
    boxUp_ = false;
}

void PlayerDialog::showLoadedFileName() {
    setWindowTitle(QStringLiteral("%1 - Tonvex").arg(displayPath(player.loadedFileName)));
}

void PlayerDialog::showSummary() {
    // The line keeps the window's width; the tooltip has it whole.
    const QString line = controller_.summary();
    const QMargins margins = details_->contentsMargins();
    details_->setText(details_->fontMetrics().elidedText(
        line, Qt::ElideRight, details_->width() - margins.left() - margins.right()));
    setToolTip(line);
}

void PlayerDialog::showMutedVoices(uint8_t mask) {
    for (int v = 0; v < 8; ++v) {
        const QSignalBlocker quiet(voices_[v]);
        voices_[v]->setChecked(mask & (1u << v));
    }
}

void PlayerDialog::showPlayMode(PlayMode mode) {
    (mode == PlayMode::TagLength ? tagLength_ : loopForever_)->setChecked(true);
}

namespace {

// Qt's own file dialog checks the chosen names as decoded text, and so refuses a file whose
// name is no valid UTF-8; this one takes every choice that names a file as the system has it.
class MusicFileDialog : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList chosen = selectedFiles();
        const bool allThere =
            !chosen.isEmpty() && std::all_of(chosen.begin(), chosen.end(), [](const QString& f) {
                std::error_code error;
                return std::filesystem::is_regular_file(systemPath(f), error);
            });
        if (allThere)
            QDialog::accept();
        else
            QFileDialog::accept();
    }
};

} // namespace

void PlayerDialog::onFileOpen() {
    MusicFileDialog dialog(this, QString(), displayPath(lastFolder_), kOpenFilters);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (dialog.exec() != QDialog::Accepted) return;
    std::vector<std::string> paths;
    for (const QString& path : dialog.selectedFiles())
        paths.push_back(systemPath(path));
    if (!paths.empty()) openFiles(paths);
}

void PlayerDialog::openFiles(const std::vector<std::string>& paths) {
    openWithOneBox([&] {
        return controller_.openInputs(paths, engine::ExtensionRule::LastDotOfName, true, false);
    });
}

void PlayerDialog::onOpenPlaylist() {
    QFileDialog dialog(this, QStringLiteral("Open Playlist"), displayPath(lastFolder_),
                       kPlaylistFilters);
    dialog.setObjectName(QStringLiteral("open-playlist-dialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    openFiles({systemPath(dialog.selectedFiles().front())});
}

void PlayerDialog::onSavePlaylist() {
    QFileDialog dialog(this, QStringLiteral("Save Playlist"), displayPath(lastFolder_),
                       kPlaylistFilters);
    dialog.setObjectName(QStringLiteral("save-playlist-dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("m3u8"));
    dialog.selectFile(QStringLiteral("playlist.m3u8"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QString error;
    if (!savePlaylist(dialog.selectedFiles().front(), error))
        QMessageBox::warning(this, QStringLiteral("Tonvex"),
                             QStringLiteral("Unable to save the playlist :\n") +
                                 dialog.selectedFiles().front() + QStringLiteral("\n") + error);
}

bool PlayerDialog::savePlaylist(const QString& path, QString& error) {
    std::vector<PlaylistEntry> entries;
    for (int row = 0; row < controller_.queueSize(); ++row) {
        const MusicItem& item = controller_.itemAt(row);
        const SongInfo& info = playlist_->songInfo().get(item);
        entries.push_back({item, uint64_t(info.length / 1000000), info.artist.toStdString(),
                           info.title.toStdString()});
    }
    return saveFile(path, writePlaylist(entries, systemPath(path)), error);
}

void PlayerDialog::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(kUriList)) event->acceptProposedAction();
}

void PlayerDialog::dropEvent(QDropEvent* event) {
    const std::vector<std::string> paths = droppedPaths(event->mimeData()->data(kUriList));
    if (paths.empty()) return;
    event->acceptProposedAction();
    controller_.appendInputs(paths);
}

void PlayerDialog::onFileOptions() {
    OptionsDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        registerFileTypes(dialog.choice(), QCoreApplication::applicationFilePath());
}

void PlayerDialog::onFileExit() {
    reject();
}

void PlayerDialog::onAudioSettings() {
    SettingsDialog dialog(player.outputFormat, this);
    if (dialog.exec() != QDialog::Accepted) return;
    OutputFormat format = player.outputFormat;
    dialog.applyTo(format);
    engine::applyOutputFormat(format);
}

void PlayerDialog::onHelpAbout() {
    showAboutBox(this);
}

void showLoadFailure(QWidget* parent, const QString& path, const QString& reason) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tonvex"),
                    QStringLiteral("Unable to load SPC file :\n") + path, QMessageBox::Ok, parent);
    if (!reason.isEmpty()) box.setInformativeText(reason);
    box.exec();
}

std::vector<std::string> droppedPaths(const QByteArray& uriList) {
    std::vector<std::string> paths;
    for (QByteArray line : uriList.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        // file:///path or file://localhost/path; the percent escapes carry the name's bytes.
        if (!line.startsWith("file://")) continue;
        QByteArray rest = line.mid(7);
        if (rest.startsWith("localhost/")) rest = rest.mid(9);
        if (!rest.startsWith('/')) continue; // another host's file
        const QByteArray path = QByteArray::fromPercentEncoding(rest);
        if (!path.isEmpty() && !path.contains('\0')) paths.push_back(path.toStdString());
    }
    return paths;
}

void showAboutBox(QWidget* parent) {
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("About Tonvex"));
    box.setIconPixmap(resourceIcon(QStringLiteral("tonvex")).pixmap(64, 64));
    box.setText(QStringLiteral("<b>Tonvex</b> %1").arg(QCoreApplication::applicationVersion()));
    box.setInformativeText(QStringLiteral(
        "A player for the music of SNES games.\n\n"
        "Thanks to everyone who took the console's sound chips apart and wrote down how they "
        "work, and to the people who rip and share the music."));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace tonvex
