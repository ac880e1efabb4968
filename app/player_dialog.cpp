// SPDX-License-Identifier: MIT
#include "app/player_dialog.h"

#include <filesystem>
#include <system_error>

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QMenuBar>
#include <QMessageBox>

#include "app/properties_dialog.h"
#include <QMimeData>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "app/about_box.h"
#include "app/control_ids.h"
#include "app/dialog_units.h"
#include "app/file_types.h"
#include "app/keyboard_shortcuts.h"
#include "app/load_failure_box.h"
#include "app/music_file_dialog.h"
#include "app/now_playing_window.h"
#include "app/options_dialog.h"
#include "app/playlist_window.h"
#include "app/resources.h"
#include "app/save_file.h"
#include "app/settings_dialog.h"
#include "app/single_window.h"
#include "app/song_info.h"
#include "app/system_paths.h"
#include "app/uri_list.h"
#include "app/voices_window.h"
#include "media/playlist_file.h"

namespace tonvex {

namespace {

// Sizes here and in the button table are in dialog units, which DialogUnits turns into pixels from
// the dialog's font. Vertically a button starts at 7 and is 14 high, so it ends at 21 and leaves 8
// of the 29 below it.
constexpr int kWindowWidth = 122;
constexpr int kWindowHeight = 29;
constexpr int kButtonTop = 7;
constexpr int kButtonWidth = 15;
constexpr int kButtonHeight = 14;

constexpr qint64 kSeekStep = 5 * 1000000; // Left and Right, in microseconds

// One row per button. The name does double duty: it is the control's object name and also picks
// the picture, so "stop" needs :/buttons/stop.png among the resources.
struct TransportButton {
    const char* name;
    int id;
    const char* text;
    int left;
    // Connected straight to clicked, and compared with &PlayerController::play in buildButtons to
    // find the default button.
    void (PlayerController::*operation)();
    const char* toolTip;
};

// Lefts step by 19, a width of 15 and a gap of 4: 7, 26, 45, 64. The row for play must stay,
// because buildButtons takes playButton_ from it and uses that pointer without a test.
constexpr TransportButton kTransportButtons[] = {
    {"rewind", 1012, "<<", 7, &PlayerController::rewind, "Back to the start (Home)"},
    {"play", 1013, ">", 26, &PlayerController::play, "Play (Enter; Space plays and pauses)"},
    {"pause", 1014, "||", 45, &PlayerController::pause, "Pause (Space)"},
    {"stop", 1015, "#", 64, &PlayerController::stop, "Stop (S)"},
};

// The one format a drag is accepted for; dropEvent reads the same format, so the two must agree.
const QString kUriList = QStringLiteral("text/uri-list");

const QString kPlaylistFilters = QStringLiteral("Playlists (*.m3u8 *.m3u);;All Files (*)");

} // namespace

// The order matters. buildMenus makes showDetails_ and the panel windows; buildDetailsLine
// connects to showDetails_ and needs the width of the buttons; layOut places details_;
// followController at once calls showSummary, which uses both. followSettings comes last, so that
// the ticks set while building do not count as changes of the settings.
PlayerDialog::PlayerDialog(QWidget* parent) : QDialog(parent) {
    setUpWindow();
    QMenuBar* menuBar = buildMenus();
    QWidget* buttons = buildButtons();
    addKeys();
    buildDetailsLine(buttons->width());
    layOut(menuBar, buttons);
    followController();
    followSettings();
}

PlayerDialog::~PlayerDialog() {
    // The windows beside this one hide as they go: that is no change of the settings.
    blockSignals(true);
    // The list reads the queue as it goes, and the controller goes before the children.
    delete playlist_;
    // Done in the body, while controller_ and its engine still exist; members are destroyed right
    // after it.
    controller_.engine().closeOutput();
}

void PlayerDialog::setUpWindow() {
    nameControl(this, "player-window", 102);
    // A window of its own on the taskbar, with a minimise box and no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Tonvex"));
    setWindowIcon(resourceIcon(QStringLiteral("tonvex")));
    setAcceptDrops(true);
}

// Puts the action in the menu and on the dialog itself. The second is what setSingleWindow relies
// on: it hands the dialog's actions() to the single window, so an item made with menu->addAction
// alone is not in that list. The caller connects the returned action.
QAction* PlayerDialog::addItem(QMenu* menu, const QString& text, const char* name,
                               const QKeySequence& key) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    // Heard from every window of the player, not only this one; a modal dialog still blocks it.
    action->setShortcutContext(Qt::ApplicationShortcut);
    addAction(action);
    return action;
}

// For items that carry a numeric control id, kept as a property beside the object name. addItem
// gets no key here; callers that want one chain setShortcut on the result.
QAction* PlayerDialog::addCommand(QMenu* menu, const QString& text, const char* name, int id,
                                  void (PlayerDialog::*handler)()) {
    QAction* action = addItem(menu, text, name);
    action->setProperty(kControlIdProperty, id);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

// The order of the calls is the order of the menus in the bar. buildViewMenu also creates the
// panel windows, so panel() gives real windows only after this.
QMenuBar* PlayerDialog::buildMenus() {
    auto* menuBar = new QMenuBar(this);
    buildFileMenu(menuBar);
    buildAudioMenu(menuBar);
    buildViewMenu(menuBar);
    buildHelpMenu(menuBar);
    return menuBar;
}

// Items with a control id go through addCommand, the others through addItem and a connect. Next
// and Previous go straight to the controller, which reports the new song through currentChanged.
void PlayerDialog::buildFileMenu(QMenuBar* menuBar) {
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    addCommand(file, QStringLiteral("&Open..."), "open", 32771, &PlayerDialog::onFileOpen)
        ->setShortcut(QKeySequence::Open);
    addCommand(file, QStringLiteral("Options..."), "options", 32775, &PlayerDialog::onFileOptions);
    addCommand(file, QStringLiteral("E&xit"), "exit", 32772, &PlayerDialog::onFileExit)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    file->addSeparator();
    QAction* add = addItem(file, QStringLiteral("&Add Files..."), "add-files",
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    connect(add, &QAction::triggered, this, &PlayerDialog::onAddFiles);
    QAction* folder = addItem(file, QStringLiteral("Open &Folder..."), "open-folder");
    connect(folder, &QAction::triggered, this, &PlayerDialog::onOpenFolder);
    file->addSeparator();
    QAction* next = addItem(file, QStringLiteral("&Next Song"), "next", QKeySequence(Qt::Key_N));
    connect(next, &QAction::triggered, &controller_, &PlayerController::next);
    QAction* previous =
        addItem(file, QStringLiteral("&Previous Song"), "previous", QKeySequence(Qt::Key_P));
    connect(previous, &QAction::triggered, &controller_, &PlayerController::previous);
    file->addSeparator();
    QAction* openPlaylist = addItem(file, QStringLiteral("Open P&laylist..."), "open-playlist");
    connect(openPlaylist, &QAction::triggered, this, &PlayerDialog::onOpenPlaylist);
    QAction* savePlaylist = addItem(file, QStringLiteral("Sa&ve Playlist..."), "save-playlist",
                                    QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(savePlaylist, &QAction::triggered, this, &PlayerDialog::onSavePlaylist);
    file->addSeparator();
    QAction* properties = addItem(file, QStringLiteral("P&roperties..."), "properties",
                                  QKeySequence(Qt::ALT | Qt::Key_Return));
    connect(properties, &QAction::triggered, this, &PlayerDialog::onFileProperties);
}

void PlayerDialog::buildAudioMenu(QMenuBar* menuBar) {
    QMenu* audio = menuBar->addMenu(QStringLiteral("&Audio"));
    addCommand(audio, QStringLiteral("&Settings..."), "audio-settings", 32774,
               &PlayerDialog::onAudioSettings);
    audio->addSeparator();
    // The group is exclusive, so ticking one mode unticks the other.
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
    // triggered fires on a user's choice but not on setChecked. That lets showPlayMode tick the
    // item for a mode the controller reports without sending the mode back to it.
    connect(loopForever_, &QAction::triggered, this,
            [this] { controller_.setPlayMode(PlayMode::LoopForever); });
    connect(tagLength_, &QAction::triggered, this,
            [this] { controller_.setPlayMode(PlayMode::TagLength); });
    buildLengthMenu(audio);
    buildVoicesMenu(audio);
    buildRepeatMenu(audio);
    audio->addSeparator();
    outputDevices_ = audio->addMenu(QStringLiteral("Output &Device"));
    outputDevices_->setObjectName(QStringLiteral("output-device"));
    // Filled each time it opens, so that it lists the devices present at that moment.
    connect(outputDevices_, &QMenu::aboutToShow, this, &PlayerDialog::fillOutputDevices);
}

// How long a song that ends plays: as its tag says, or its intro and N loops as measured.
void PlayerDialog::buildLengthMenu(QMenu* audio) {
    QMenu* length = audio->addMenu(QStringLiteral("Song &Length"));
    length->setObjectName(QStringLiteral("song-length"));
    auto* choices = new QActionGroup(this);
    // The number of loops is also the index into lengthLoops_, and 0 stands for the tag's length.
    // The bound is inclusive, so the array needs kMaxLengthLoops + 1 places.
    for (int loops = 0; loops <= kMaxLengthLoops; ++loops) {
        // The digit is the mnemonic: 2 gives "Intro + &2 loops, then fade", chosen with the 2 key
        // while the menu is open.
        const QString text = loops == 0 ? QStringLiteral("As &tagged")
                             : loops == 1
                                 ? QStringLiteral("Intro + &1 loop, then fade")
                                 : QStringLiteral("Intro + &%1 loops, then fade").arg(loops);
        QAction* action = length->addAction(text);
        action->setObjectName(QStringLiteral("length-loops-%1").arg(loops));
        action->setCheckable(true);
        choices->addAction(action);
        lengthLoops_[loops] = action;
        connect(action, &QAction::triggered, this,
                [this, loops] { controller_.setLengthLoops(loops); });
    }
    lengthLoops_[0]->setChecked(true);
    // The tick follows the controller, whoever made the change. The value is used as an index
    // unchecked, so it must lie between 0 and kMaxLengthLoops. The settings are reported here too,
    // as followSettings does not cover this signal.
    connect(&controller_, &PlayerController::lengthLoopsChanged, this, [this](int loops) {
        lengthLoops_[loops]->setChecked(true);
        emit settingsChanged();
    });
}

void PlayerDialog::buildRepeatMenu(QMenu* audio) {
    audio->addSeparator();
    QMenu* repeat = audio->addMenu(QStringLiteral("&Repeat"));
    repeat->setObjectName(QStringLiteral("repeat"));
    auto* repeats = new QActionGroup(this);
    // The rows may stand in any order: repeat_ is indexed by the enum's value, not by the row. A
    // new value of Repeat needs a row here and room in repeat_, or showRepeat would find no action
    // for it.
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
    // triggered passes the new tick on as the argument. The way back, shuffleChanged to
    // setChecked, is made in followController and emits no triggered, so the two do not chase each
    // other.
    connect(shuffle_, &QAction::triggered, &controller_, &PlayerController::setShuffle);
}

void PlayerDialog::buildVoicesMenu(QMenu* audio) {
    // A submenu: a fifth menu would not fit the window's fixed width.
    QMenu* voices = audio->addMenu(QStringLiteral("&Voices"));
    voices->setObjectName(QStringLiteral("voices"));
    // Voices count from 0 in code and from 1 on screen: v = 0 is "voice-1", "Mute Voice 1" and the
    // key 1; v = 7 is voice 8 and the key 8. addItem copies the name into a QString, so the local
    // byte array may go.
    for (int v = 0; v < 8; ++v) {
        const QByteArray name = QByteArray("voice-") + QByteArray::number(v + 1);
        voices_[v] = addItem(voices, QStringLiteral("Mute Voice &%1").arg(v + 1), name.constData(),
                             QKeySequence(Qt::Key_1 + v));
        voices_[v]->setCheckable(true);
        // toggled, not triggered, so a tick set from code would reach the controller as well.
        // showMutedVoices therefore blocks the action's signals while it copies the mask.
        connect(voices_[v], &QAction::toggled, this,
                [this, v](bool muted) { controller_.setVoiceMuted(v, muted); });
    }
    voices->addSeparator();
    QAction* unmute = voices->addAction(QStringLiteral("&Unmute All"));
    unmute->setObjectName(QStringLiteral("unmute-all"));
    connect(unmute, &QAction::triggered, &controller_, &PlayerController::unmuteAll);
}

// Each panel window and its item are tied both ways: the tick shows or hides the window, and a
// window that changes its own visibility sets the tick. It settles because setChecked emits
// toggled only when the tick really changes.
void PlayerDialog::buildViewMenu(QMenuBar* menuBar) {
    QMenu* view = menuBar->addMenu(QStringLiteral("Vie&w"));
    showDetails_ = view->addAction(QStringLiteral("&Details"));
    showDetails_->setObjectName(QStringLiteral("show-details"));
    showDetails_->setCheckable(true);
    nowPlaying_ = new NowPlayingWindow(controller_, this);
    showNowPlaying_ = view->addAction(QStringLiteral("&Now Playing"));
    showNowPlaying_->setObjectName(QStringLiteral("show-now-playing"));
    showNowPlaying_->setCheckable(true);
    connect(showNowPlaying_, &QAction::toggled, nowPlaying_, &QWidget::setVisible);
    connect(nowPlaying_, &NowPlayingWindow::visibilityChanged, showNowPlaying_,
            &QAction::setChecked);
    playlist_ = new PlaylistWindow(controller_, this);
    // Made with addItem for the sake of its key; the other two panels have none and are plain menu
    // actions.
    showPlaylist_ = addItem(view, QStringLiteral("&Playlist"), "show-playlist",
                            QKeySequence(Qt::CTRL | Qt::Key_L));
    showPlaylist_->setCheckable(true);
    connect(showPlaylist_, &QAction::toggled, playlist_, &QWidget::setVisible);
    connect(playlist_, &PlaylistWindow::visibilityChanged, showPlaylist_, &QAction::setChecked);
    voicesWindow_ = new VoicesWindow(controller_, this);
    showVoices_ = view->addAction(QStringLiteral("&Voices"));
    showVoices_->setObjectName(QStringLiteral("show-voices"));
    showVoices_->setCheckable(true);
    connect(showVoices_, &QAction::toggled, voicesWindow_, &QWidget::setVisible);
    connect(voicesWindow_, &VoicesWindow::visibilityChanged, showVoices_, &QAction::setChecked);
    // Connected after the setVisible connections above, and slots run in the order they were
    // connected, so a panel is shown first and then moved.
    for (int n = 0; n < SingleWindow::PanelCount; ++n)
        connect(panel(n).shows, &QAction::toggled, this, [this, n](bool on) {
            QWidget* window = panel(n).window;
            // A panel is placed the first time it shows as a window of its own; afterwards it
            // stays where the user left it. A docked panel is not a window, and moving it would
            // shift it inside its dock.
            if (on && window->isWindow() && !window->property("placed").toBool())
                placeBeside(window, n);
            window->setProperty("placed", true);
        });
    buildTagTextMenu(view);
    view->addSeparator();
    showSingle_ = addItem(view, QStringLiteral("&Single Window"), "single-window");
    showSingle_->setCheckable(true);
    // Connected before followSettings adds its own slot to the same signal, so the switch is
    // finished when settingsChanged goes out.
    connect(showSingle_, &QAction::toggled, this, &PlayerDialog::setSingleWindow);
}

// Pairs each panel window with the item that shows it, so that the loops over panels need no cases
// of their own. An index other than the first two gives the voices window.
PlayerDialog::PanelWindow PlayerDialog::panel(int index) const {
    switch (index) {
    case SingleWindow::NowPlaying: return {nowPlaying_, showNowPlaying_};
    case SingleWindow::Playlist: return {playlist_, showPlaylist_};
    default: return {voicesWindow_, showVoices_};
    }
}

void PlayerDialog::placeBeside(QWidget* window, int n) {
    // Right of this window, or of the single window when that shows; stacked a little.
    const QWidget* owner = single_ && single_->isVisible() ? static_cast<QWidget*>(single_) : this;
    const QRect frame = owner->frameGeometry();
    // With a frame whose top is 100 and right edge 399, panel 0 goes to (407, 100), panel 1 to
    // (407, 140) and panel 2 to (407, 180).
    QPoint at(frame.right() + 8, frame.top() + n * 40);
    if (const QScreen* screen = owner->screen()) {
        const QRect room = screen->availableGeometry();
        // No room on the right: go below the owner instead. With a frame ending at 1800 and a
        // screen ending at 1919, a panel 300 wide would reach 2108, so it starts at the owner's
        // left plus n * 40, but not left of the screen.
        if (at.x() + window->width() > room.right())
            at = QPoint(std::max(room.left(), frame.left() + n * 40), frame.bottom() + 8);
    }
    window->move(at);
}

// Switches between the two layouts by moving the same panel windows into docks or back out. Called
// by the item's toggled signal and directly by applySettings; asking for the layout that already
// shows changes nothing.
void PlayerDialog::setSingleWindow(bool on) {
    if (!single_) {
        // The single window is built on first use and is given the dialog's own menus, so ticks
        // and enabled states are shared rather than copied.
        QList<QMenu*> menus;
        for (QAction* menu : findChild<QMenuBar*>()->actions())
            if (menu->menu()) menus << menu->menu();
        // addActions below takes the list as it is now: an action added to the dialog after this
        // would not reach the single window. The dialog is hidden while that window shows, so its
        // keys depend on this.
        single_ = new SingleWindow(controller_, menus, this);
        // Every key of the player, from the single window too.
        single_->addActions(actions());
        // Closing the single window ends the player, as closing the dialog does. When the item is
        // already unticked the user has chosen the other layout, and the player goes on.
        connect(single_, &SingleWindow::closed, this, [this] {
            if (showSingle_->isChecked()) reject();
        });
    }
    // When the tick has to change, setChecked calls this method again through toggled. That inner
    // call does the whole switch, and the outer one then finds on == inSingle and returns.
    if (showSingle_->isChecked() != on) showSingle_->setChecked(on);
    const bool inSingle = single_->isVisible();
    if (on == inSingle) return;
    for (int n = 0; n < SingleWindow::PanelCount; ++n) {
        const PanelWindow p = panel(n);
        QDockWidget* dock = single_->dock(SingleWindow::Panel(n));
        // Read before the panel is moved, because reparenting hides a window and the tick could
        // follow that.
        const bool shown = p.shows->isChecked();
        if (on) {
            // Saved before setWidget: once in the dock, the panel's geometry is that of the dock's
            // contents. storeSettingsIn also saves this copy while the panels are docked.
            floatingGeometry_[n] = p.window->saveGeometry();
            dock->setWidget(p.window);
            // The dock must hide with its panel, or an empty frame would stay behind. The
            // connection lasts only while docked.
            connect(p.shows, &QAction::toggled, dock, &QWidget::setVisible, Qt::UniqueConnection);
        } else {
            disconnect(p.shows, &QAction::toggled, dock, &QWidget::setVisible);
            // Taken out of the dock first, then made a window owned by the dialog again. The
            // geometry is restored last, since changing the parent loses the position.
            dock->setWidget(nullptr);
            p.window->setParent(this, Qt::Window);
            p.window->restoreGeometry(floatingGeometry_[n]);
        }
        // setParent leaves the panel hidden, so it has to be shown again. Going into the single
        // window shows all the panels; coming out shows those whose items were ticked.
        p.window->setVisible(shown || on);
        if (on) dock->setVisible(true);
    }
    // Tells run() that the layout ending now makes way for the other. It must be set before
    // hide(), which ends the dialog's exec().
    switching_ = true;
    if (on) {
        // The new window shows before the old one hides, so the player is at no moment without a
        // window.
        single_->show();
        hide();
    } else {
        single_->hide();
        show();
    }
}

// Works like the other groups of choices: triggered sends the encoding to the controller, and
// tagEncodingChanged sets the tick. tagEncodings_ is indexed by the enum's value, so the rows may
// be in any order.
void PlayerDialog::buildTagTextMenu(QMenu* view) {
    view->addSeparator();
    QMenu* menu = view->addMenu(QStringLiteral("&Tag Text"));
    menu->setObjectName(QStringLiteral("tag-text"));
    auto* group = new QActionGroup(this);
    const struct {
        const char* text;
        TagEncoding encoding;
    } kChoices[] = {{"&Automatic", TagEncoding::Auto},
                    {"&UTF-8", TagEncoding::Utf8},
                    {"&Shift-JIS", TagEncoding::ShiftJis},
                    {"&Windows-1252", TagEncoding::Windows1252}};
    for (const auto& choice : kChoices) {
        QAction* action = menu->addAction(QLatin1String(choice.text));
        action->setObjectName(QStringLiteral("tag-text-") +
                              QLatin1String(tagEncodingName(choice.encoding)));
        action->setCheckable(true);
        group->addAction(action);
        tagEncodings_[int(choice.encoding)] = action;
        connect(action, &QAction::triggered, this,
                [this, e = choice.encoding] { controller_.setTagEncoding(e); });
    }
    tagEncodings_[int(TagEncoding::Auto)]->setChecked(true);
    // The tick's slot is connected before the settings' one, so the menu is already right when
    // settingsChanged is heard.
    connect(&controller_, &PlayerController::tagEncodingChanged, this,
            [this](TagEncoding e) { tagEncodings_[int(e)]->setChecked(true); });
    connect(&controller_, &PlayerController::tagEncodingChanged, this,
            &PlayerDialog::settingsChanged);
}

void PlayerDialog::buildHelpMenu(QMenuBar* menuBar) {
    QMenu* help = menuBar->addMenu(QStringLiteral("&Help"));
    addCommand(help, QStringLiteral("&About..."), "about", 32773, &PlayerDialog::onHelpAbout);
    QAction* keys = addItem(help, QStringLiteral("&Keyboard Shortcuts"), "keyboard-shortcuts",
                            QKeySequence(Qt::Key_F1));
    connect(keys, &QAction::triggered, this, [this] { showKeyboardShortcuts(this); });
}

// Places the buttons by hand on a widget of fixed size, without a layout. Its width in pixels then
// becomes the width of the details line.
QWidget* PlayerDialog::buildButtons() {
    const DialogUnits units(font());
    auto* client = new QWidget(this);
    client->setFixedSize(units.size(kWindowWidth, kWindowHeight));
    for (const TransportButton& entry : kTransportButtons) {
        // The texts are the buttons' accessible names; each shows its picture instead.
        auto* button = new QPushButton(client);
        nameControl(button, entry.name, entry.id);
        button->setAccessibleName(QLatin1String(entry.text));
        button->setToolTip(QLatin1String(entry.toolTip));
        button->setIcon(QIcon(QStringLiteral(":/buttons/%1.png").arg(QLatin1String(entry.name))));
        button->setIconSize(QSize(16, 16));
        button->setGeometry(units.rect(entry.left, kButtonTop, kButtonWidth, kButtonHeight));
        // entry.operation is a pointer to a controller method taking no argument; the checked flag
        // of clicked is dropped.
        connect(button, &QPushButton::clicked, &controller_, entry.operation);
        if (entry.operation == &PlayerController::play) playButton_ = button;
    }
    // Makes Enter play, which is why addKeys gives Enter no key of its own.
    playButton_->setDefault(true);
    return client;
}

// Makes an action that is in no menu. Being added to the dialog, it is among the actions() given
// to the single window, and as an application shortcut it works from the panel windows too.
template <typename Slot> void PlayerDialog::addKey(const QKeySequence& key, Slot slot) {
    auto* action = new QAction(this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::ApplicationShortcut);
    connect(action, &QAction::triggered, this, slot);
    addAction(action);
}

void PlayerDialog::addKeys() {
    // Keys of their own, beside the menus' and the buttons' Enter.
    addKey(QKeySequence(Qt::Key_Space), [this] { controller_.playPause(); });
    // The letter and arrow keys take no modifier and are application wide, so a new key must not
    // repeat one used in a menu: N, P and 1 to 8 are taken there. Two actions on one key make it
    // ambiguous, and then neither is triggered.
    addKey(QKeySequence(Qt::Key_Home), [this] { controller_.rewind(); });
    addKey(QKeySequence(Qt::Key_S), [this] { controller_.stop(); });
    addKey(QKeySequence(Qt::Key_Left), [this] { controller_.seekBy(-kSeekStep); });
    addKey(QKeySequence(Qt::Key_Right), [this] { controller_.seekBy(kSeekStep); });
    addKey(QKeySequence(Qt::Key_M),
           [this] { controller_.setVolumeMuted(!controller_.volumeMuted()); });
    addKey(QKeySequence(Qt::Key_MediaPlay), [this] { controller_.playPause(); });
    addKey(QKeySequence(Qt::Key_MediaTogglePlayPause), [this] { controller_.playPause(); });
    addKey(QKeySequence(Qt::Key_MediaStop), [this] { controller_.stop(); });
    addKey(QKeySequence(Qt::Key_MediaNext), [this] { controller_.next(); });
    addKey(QKeySequence(Qt::Key_MediaPrevious), [this] { controller_.previous(); });
}

void PlayerDialog::buildDetailsLine(int width) {
    // One line of what plays, shown on request; the window's tooltip says the same always.
    const DialogUnits units(font());
    details_ = new QLabel(this);
    details_->setObjectName(QStringLiteral("details-line"));
    details_->setContentsMargins(units.x(4), 0, units.x(4), units.y(3));
    // Held to the width of the buttons, since the window follows its layout's size and a long
    // title would otherwise widen it.
    details_->setFixedWidth(width);
    details_->setVisible(false);
    // The tick is not passed on; showSummary reads it itself, together with the controller's
    // state.
    connect(showDetails_, &QAction::toggled, this, &PlayerDialog::showSummary);
}

void PlayerDialog::layOut(QMenuBar* menuBar, QWidget* buttons) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addWidget(buttons);
    layout->addWidget(details_);
    // Keeps the window at exactly its layout's size, so it grows and shrinks by itself as the
    // details line shows or hides.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Sends the controller's changes to the title, the ticks and the details line. The signals tell of
// changes only, so the last two calls bring the display in line with the state at the start.
void PlayerDialog::followController() {
    connect(&controller_, &PlayerController::currentChanged, this, [this] {
        showLoadedFileName();
        rememberFolderOfCurrent();
    });
    connect(&controller_, &PlayerController::summaryChanged, this, &PlayerDialog::showSummary);
    connect(&controller_, &PlayerController::stateChanged, this, &PlayerDialog::showSummary);
    connect(&controller_, &PlayerController::mutedVoicesChanged, this,
            &PlayerDialog::showMutedVoices);
    connect(&controller_, &PlayerController::playModeChanged, this, &PlayerDialog::showPlayMode);
    connect(&controller_, &PlayerController::repeatChanged, this, &PlayerDialog::showRepeat);
    connect(&controller_, &PlayerController::shuffleChanged, shuffle_, &QAction::setChecked);
    showMutedVoices(controller_.mutedVoices());
    showSummary();
}

// Reports what storeSettingsIn would now write differently. Song length and tag text are reported
// where their menus are built, the output device and the audio settings where they are chosen.
void PlayerDialog::followSettings() {
    for (QAction* toggle : {showDetails_, showNowPlaying_, showPlaylist_, showVoices_, showSingle_})
        connect(toggle, &QAction::toggled, this, &PlayerDialog::settingsChanged);
    connect(&controller_, &PlayerController::playModeChanged, this, &PlayerDialog::settingsChanged);
    connect(&controller_, &PlayerController::volumeChanged, this, &PlayerDialog::settingsChanged);
    // A new song changes the stored place in the queue and the last folder. followController
    // connected its slot first, so lastFolder_ is up to date by now.
    connect(&controller_, &PlayerController::currentChanged, this, &PlayerDialog::settingsChanged);
    connect(&controller_, &PlayerController::repeatChanged, this, &PlayerDialog::settingsChanged);
    connect(&controller_, &PlayerController::shuffleChanged, this, &PlayerDialog::settingsChanged);
}

// Makes the folder of the current song the start of the next file dialog. In /home/user,
// music/a.spc gives /home/user/music.
void PlayerDialog::rememberFolderOfCurrent() {
    const MusicItem* item = controller_.currentItem();
    if (!item) return;
    // With an error code, absolute() reports failure instead of throwing; the old folder is then
    // kept, as it is when there is no current song.
    std::error_code error;
    const auto file = std::filesystem::absolute(item->path, error);
    if (!error) lastFolder_ = file.parent_path().string();
}

// Brings controller, menus and windows to the saved state. Play mode, length, repeat and shuffle
// are ticked directly besides being set, so the menu is right even if the controller signals
// nothing for a value it already has.
void PlayerDialog::applySettings(const Settings& settings) {
    controller_.setPlayMode(settings.playMode);
    showPlayMode(settings.playMode);
    controller_.setTagEncoding(settings.tagEncoding);
    controller_.setLengthLoops(settings.lengthLoops);
    // Indexed without a check: the loaded value must lie between 0 and kMaxLengthLoops.
    lengthLoops_[settings.lengthLoops]->setChecked(true);
    showDetails_->setChecked(settings.showDetails);
    lastFolder_ = settings.lastFolder;
    // Remembered for the menu and for the next save; useOutput_ is not called here.
    outputDevice_ = settings.outputDevice;
    controller_.setVolume(settings.volume);
    controller_.setVolumeMuted(settings.volumeMuted);
    restoreWindow(nowPlaying_, showNowPlaying_, settings.nowPlayingGeometry,
                  settings.showNowPlaying);
    controller_.setRepeat(settings.repeat);
    showRepeat(settings.repeat);
    controller_.setShuffle(settings.shuffle);
    shuffle_->setChecked(settings.shuffle);
    restoreWindow(playlist_, showPlaylist_, settings.playlistGeometry, settings.showPlaylist);
    restoreWindow(voicesWindow_, showVoices_, settings.voicesGeometry, settings.showVoices);
    // After the panels are restored, because docking saves their geometry as the one to return to.
    // setSingleWindow also creates single_, which the two restores below need.
    if (settings.singleWindow) {
        setSingleWindow(true);
        if (!settings.singleWindowGeometry.isEmpty())
            single_->restoreGeometry(settings.singleWindowGeometry);
        if (!settings.singleWindowPanels.isEmpty())
            single_->restoreState(settings.singleWindowPanels);
    }
}

void PlayerDialog::restoreWindow(QWidget* window, QAction* action, const QByteArray& geometry,
                                 bool shown) {
    // Geometry and mark come before the tick, because setChecked shows the window and the slot in
    // buildViewMenu then looks at the mark. A window with saved geometry stays where it was; one
    // without is placed beside the player.
    if (!geometry.isEmpty()) window->restoreGeometry(geometry);
    window->setProperty("placed", !geometry.isEmpty());
    action->setChecked(shown);
}

// The counterpart of applySettings, filling the given settings from the controller, the ticks and
// the windows.
void PlayerDialog::storeSettingsIn(Settings& settings) const {
    settings.playMode = controller_.playMode();
    settings.tagEncoding = controller_.tagEncoding();
    settings.lengthLoops = controller_.lengthLoops();
    settings.showDetails = showDetails_->isChecked();
    settings.lastFolder = lastFolder_;
    settings.outputDevice = outputDevice_;
    settings.volume = controller_.volume();
    settings.volumeMuted = controller_.volumeMuted();
    settings.showNowPlaying = showNowPlaying_->isChecked();
    settings.nowPlayingGeometry = nowPlaying_->saveGeometry();
    settings.repeat = controller_.repeat();
    settings.shuffle = controller_.shuffle();
    settings.showPlaylist = showPlaylist_->isChecked();
    settings.playlistGeometry = playlist_->saveGeometry();
    settings.showVoices = showVoices_->isChecked();
    settings.voicesGeometry = voicesWindow_->saveGeometry();
    settings.singleWindow = showSingle_->isChecked();
    // If the single window was not used in this run, its fields keep what the settings already
    // held, so its saved layout is not lost.
    if (single_) {
        settings.singleWindowGeometry = single_->saveGeometry();
        settings.singleWindowPanels = single_->saveState();
    }
    if (single_ && single_->isVisible()) {
        // Where the panels stand as windows of their own, not inside the docks.
        settings.nowPlayingGeometry = floatingGeometry_[SingleWindow::NowPlaying];
        settings.playlistGeometry = floatingGeometry_[SingleWindow::Playlist];
        settings.voicesGeometry = floatingGeometry_[SingleWindow::Voices];
    }
    settings.queueIndex = controller_.currentIndex();
    // A negative index means no song of the queue is current; song, member and position are then
    // stored as empty, empty and 0.
    const MusicItem* song = controller_.currentIndex() >= 0 ? controller_.currentItem() : nullptr;
    settings.queueSong = song ? song->path : std::string();
    settings.queueMember = song ? song->member : std::string();
    settings.queuePosition = song ? controller_.position() : 0;
}

// Takes the two functions the device menu works with, one to list the names and one to switch.
// Either may be empty: the menu then lists no devices of its own, or a choice is only remembered.
void PlayerDialog::setOutputDevices(std::function<std::vector<std::string>()> names,
                                    std::function<void(const std::string&)> use) {
    outputNames_ = std::move(names);
    useOutput_ = std::move(use);
}

void PlayerDialog::fillOutputDevices() {
    // clear() deletes the actions of the last opening, as the menu owns them.
    outputDevices_->clear();
    auto* group = new QActionGroup(outputDevices_);
    std::vector<std::string> names = outputNames_ ? outputNames_() : std::vector<std::string>{};
    // A choice that is not there now still shows, so that it can be seen and left.
    if (!outputDevice_.empty() &&
        std::find(names.begin(), names.end(), outputDevice_) == names.end())
        names.push_back(outputDevice_);
    // The empty name stands for the system default and goes first. With devices A and B and a
    // saved choice C that is absent, the menu reads System Default, A, B, C, with C ticked.
    names.insert(names.begin(), std::string());
    for (const std::string& name : names) {
        QAction* action = outputDevices_->addAction(name.empty() ? QStringLiteral("&System Default")
                                                                 : QString::fromStdString(name));
        action->setObjectName(name.empty() ? QStringLiteral("output-device-default")
                                           : QStringLiteral("output-device-") +
                                                 QString::fromStdString(name));
        action->setCheckable(true);
        action->setChecked(name == outputDevice_);
        group->addAction(action);
        // The name is captured by value, because the list is gone by the time the user picks.
        connect(action, &QAction::triggered, this, [this, name] {
            // Picking the device in use again neither switches the output nor reports a change.
            if (name == outputDevice_) return;
            outputDevice_ = name;
            if (useOutput_) useOutput_(name);
            emit settingsChanged();
        });
    }
}

// Safe from an echo: setChecked emits no triggered, so the controller is not told again. The group
// unticks the previous choice.
void PlayerDialog::showRepeat(Repeat repeat) {
    repeat_[int(repeat)]->setChecked(true);
}

// Runs the player until it is closed and returns the dialog's result. An end in the single window,
// which has no result of its own, leaves the value as it was, at first Rejected.
int PlayerDialog::run() {
    initialise();
    int result = QDialog::Rejected;
    // Each layout runs until it closes; a switch to the other goes on in that one.
    do {
        // Cleared before each round: applySettings may have set it before run() began, and a flag
        // left over would keep the loop going after a real close.
        switching_ = false;
        if (showSingle_->isChecked()) {
            // The single window has no exec(), so a local loop waits for it to close or for its
            // item to be unticked. setSingleWindow was connected to toggled earlier and has
            // therefore done the switch, and set switching_, before this loop quits.
            QEventLoop loop;
            const QMetaObject::Connection closed =
                connect(single_, &SingleWindow::closed, &loop, &QEventLoop::quit);
            const QMetaObject::Connection left =
                connect(showSingle_, &QAction::toggled, &loop, &QEventLoop::quit);
            single_->show();
            loop.exec();
            disconnect(closed);
            disconnect(left);
        } else {
            result = exec();
        }
    } while (switching_);
    return result;
}

// Starts the song that was loaded before run(). The output is opened before play. A song from a
// restored queue is shown but not started, and waits for the user.
void PlayerDialog::initialise() {
    if (controller_.engine().fileLoaded()) {
        showLoadedFileName();
        if (!restored_) {
            controller_.engine().openOutput();
            controller_.play();
        }
    }
    playButton_->setFocus();
}
// Like openFiles, but with the rule that looks for the first dot of the path and a different first
// flag. The lambda runs before this returns, so it may hold the arguments by reference.
void PlayerDialog::openCommandLine(const std::vector<std::string>& arguments) {
    openWithOneBox([&] {
        return controller_.openInputs(arguments, ExtensionRule::FirstDotOfPath, false, false);
    });
}

// The flag is set only if a song really loaded, and stops initialise() from playing it. So this
// must be called before run().
void PlayerDialog::restoreQueue(const std::vector<MusicItem>& items, int index, qint64 position) {
    controller_.restoreQueue(items, index, position);
    restored_ = controller_.engine().fileLoaded();
}

// Opens something and shows at most one message, however many songs fail. It listens to the
// controller during open() only: the slots write to local lists, so they must be disconnected
// before this returns.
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
    // A failure that comes while the box is up does not open a second one.
    if (failures.isEmpty() || boxUp_) return;
    QString reason = reasons.front();
    // With three failures the box names the first and its reason, then says "2 more could not be
    // loaded" on a line of its own. The line break is left out when there is no reason before it.
    if (failures.size() > 1)
        reason += (reason.isEmpty() ? QString() : QStringLiteral("\n")) +
                  QStringLiteral("%1 more could not be loaded (View > Playlist lists them).")
                      .arg(failures.size() - 1);
    boxUp_ = true;
    // A hidden dialog, as in the single window layout or before run(), is not used as the box's
    // parent.
    showLoadFailure(isVisible() ? this : nullptr, failures.front(), reason);
    boxUp_ = false;
}

void PlayerDialog::showLoadedFileName() {
    setWindowTitle(
        QStringLiteral("%1 - Tonvex").arg(displayPath(controller_.engine().loadedFileName())));
}

void PlayerDialog::showSummary() {
    // The line keeps the window's width: when the whole line does not fit, the short form puts
    // the state and the times first. The tooltip has it whole.
    const QString line = controller_.summary();
    const QMargins margins = details_->contentsMargins();
    // The text's room is the label's width less its side margins: 300 with margins of 10 leaves
    // 280. A summary 290 wide then gives way to the short one, and if that is still wider than 280
    // its end is cut with an ellipsis.
    const int room = details_->width() - margins.left() - margins.right();
    const QFontMetrics metrics = details_->fontMetrics();
    const QString shown =
        metrics.horizontalAdvance(line) <= room ? line : controller_.shortSummary();
    details_->setText(metrics.elidedText(shown, Qt::ElideRight, room));
    setToolTip(line);
    // Without audio the line shows even when the details are off, so that the window does not
    // look as if it played.
    details_->setVisible(showDetails_->isChecked() ||
                         controller_.state() == PlayerController::State::NoOutput);
}

// Bit v of the mask is voice v counted from 0, so 0x05 ticks voices 1 and 3.
void PlayerDialog::showMutedVoices(uint8_t mask) {
    for (int v = 0; v < 8; ++v) {
        // Without this each tick would go back to the controller as a call of setVoiceMuted, while
        // the other ticks still show the old mask.
        const QSignalBlocker quiet(voices_[v]);
        voices_[v]->setChecked(mask & (1u << v));
    }
}

void PlayerDialog::showPlayMode(PlayMode mode) {
    (mode == PlayMode::TagLength ? tagLength_ : loopForever_)->setChecked(true);
}

// An empty list means nothing was chosen, and the present queue is left alone.
void PlayerDialog::onFileOpen() {
    const std::vector<std::string> paths = askForMusicFiles(this, lastFolder_);
    if (!paths.empty()) openFiles(paths);
}

// Adds to the queue instead of opening anew, and goes straight to the controller, without the box
// of openWithOneBox.
void PlayerDialog::onAddFiles() {
    const std::vector<std::string> paths = askForMusicFiles(this, lastFolder_);
    if (!paths.empty()) controller_.appendInputs(paths);
}

void PlayerDialog::onOpenFolder() {
    const std::string folder = askForMusicFolder(this, lastFolder_);
    if (!folder.empty()) openFiles({folder});
}

// The common way in for chosen files, a chosen folder and a playlist; the extension is taken from
// the last dot of the name.
void PlayerDialog::openFiles(const std::vector<std::string>& paths) {
    openWithOneBox(
        [&] { return controller_.openInputs(paths, ExtensionRule::LastDotOfName, true, false); });
}

void PlayerDialog::onOpenPlaylist() {
    QFileDialog dialog(this, QStringLiteral("Open Playlist"), displayPath(lastFolder_),
                       kPlaylistFilters);
    dialog.setObjectName(QStringLiteral("open-playlist-dialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // The playlist is opened as any other file would be; the controller's openInputs sorts out
    // what it is.
    openFiles({systemPath(dialog.selectedFiles().front())});
}

void PlayerDialog::onSavePlaylist() {
    QFileDialog dialog(this, QStringLiteral("Save Playlist"), displayPath(lastFolder_),
                       kPlaylistFilters);
    dialog.setObjectName(QStringLiteral("save-playlist-dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the user types a name without an extension: "mix" is saved as "mix.m3u8".
    dialog.setDefaultSuffix(QStringLiteral("m3u8"));
    dialog.selectFile(QStringLiteral("playlist.m3u8"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QString error;
    if (!savePlaylist(dialog.selectedFiles().front(), error))
        QMessageBox::warning(this, QStringLiteral("Tonvex"),
                             QStringLiteral("Unable to save the playlist :\n") +
                                 dialog.selectedFiles().front() + QStringLiteral("\n") + error);
}

// Writes the queue in its order, with lengths and names from the playlist window's song info.
// Returns false with the reason in error if the file cannot be saved.
bool PlayerDialog::savePlaylist(const QString& path, QString& error) {
    std::vector<PlaylistEntry> entries;
    for (int row = 0; row < controller_.queueSize(); ++row) {
        const MusicItem& item = controller_.itemAt(row);
        const SongInfo& info = playlist_->songInfo().get(item);
        // The division drops the remainder: a length of 183900000 is written as 183. The texts are
        // copied into the entry, so nothing is kept of the reference to the song's info.
        entries.push_back({item, uint64_t(info.length / 1000000), info.artist.toStdString(),
                           info.title.toStdString()});
    }
    return saveFile(path, writePlaylist(entries, systemPath(path)), error);
}

void PlayerDialog::dragEnterEvent(QDragEnterEvent* event) {
    // A drag that is not accepted here brings no drop, so other kinds of data do not get as far as
    // dropEvent.
    if (event->mimeData()->hasFormat(kUriList)) event->acceptProposedAction();
}

void PlayerDialog::dropEvent(QDropEvent* event) {
    const std::vector<std::string> paths = droppedPaths(event->mimeData()->data(kUriList));
    // A list that yields no paths is left unaccepted. Dropped files join the queue, as with Add
    // Files; they do not replace it.
    if (paths.empty()) return;
    event->acceptProposedAction();
    controller_.appendInputs(paths);
}

void PlayerDialog::onFileOptions() {
    OptionsDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    const FileTypeChoice choice = dialog.choice();
    // Called with whatever was ticked, even nothing, so that the result box can say so.
    registerFileTypes(choice, QCoreApplication::applicationFilePath());
    showRegisterResult(choice);
}

void PlayerDialog::showRegisterResult(const FileTypeChoice& choice) {
    // The registration reports nothing of its own; the desktop entry it writes tells whether
    // the user's data folder took it.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const bool written = QFile::exists(dataHome + QLatin1String("/applications/") +
                                       QLatin1String(kDesktopEntryName));
    QStringList kinds;
    if (choice.spcFiles) kinds << QStringLiteral("SPC files (.spc, .sp0 to .sp9)");
    if (choice.dstFiles) kinds << QStringLiteral("DSP streams (.dst)");
    if (choice.rsnFiles) kinds << QStringLiteral("song archives (.rsn)");
    QString text;
    // A failed write is told first, whatever was ticked. Otherwise the ticked kinds are joined
    // with commas, such as "DSP streams (.dst), song archives (.rsn)".
    if (!written)
        text = QStringLiteral("The file types could not be registered: %1 cannot be written.")
                   .arg(dataHome);
    else if (kinds.isEmpty())
        text = QStringLiteral("Nothing was ticked, so no file type was registered.");
    else
        text = QStringLiteral("Tonvex now opens %1 for you. File managers may take a moment "
                              "to show it.")
                   .arg(kinds.join(QStringLiteral(", ")));
    // Not modal: it only tells, and waits for nobody.
    auto* box = new QMessageBox(written ? QMessageBox::Information : QMessageBox::Warning,
                                QStringLiteral("Tonvex"), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("register-result"));
    // show() returns at once, so the box lives on the heap and deletes itself on closing; as a
    // child of the dialog it goes with it if still open.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void PlayerDialog::onFileProperties() {
    const MusicItem* item = controller_.canPlay() ? controller_.currentItem() : nullptr;
    if (!item) return;
    PropertiesDialog dialog(*item, controller_.tag(), this);
    // The tag is read again only after an accepted dialog that allowed editing, so that the
    // display takes up what was changed.
    if (dialog.exec() == QDialog::Accepted && dialog.editable()) controller_.rereadTag();
}

void PlayerDialog::onFileExit() {
    reject();
}

void PlayerDialog::closeEvent(QCloseEvent* event) {
    // While the single window shows, the dialog is hidden, and QDialog's own handler rejects only
    // a visible dialog. Without this, a close would be accepted and the player would run on.
    if (single_ && single_->isVisible()) {
        reject();
        event->accept();
        return;
    }
    QDialog::closeEvent(event);
}

// reject() ends here too, so this is the common way out of both layouts.
void PlayerDialog::done(int result) {
    if (single_ && single_->isVisible()) {
        // Cleared before close(), which ends the loop in run(); otherwise run() could take the end
        // for a switch and start another round.
        switching_ = false;
        single_->close();
    }
    QDialog::done(result);
}

void PlayerDialog::onAudioSettings() {
    Engine& engine = controller_.engine();
    SettingsDialog dialog(engine.outputFormat(), engine.soundModel(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    // A fresh copy of the engine's format, over which applyTo lays the dialog's choices; the
    // engine gets the result as a whole.
    OutputFormat format = engine.outputFormat();
    dialog.applyTo(format);
    engine.applyOutputFormat(format);
    engine.setSoundModel(dialog.soundModel());
    controller_.measureLoops(); // a loop is measured under the model that plays it
    // Reported by hand, because followSettings listens to no signal for the format or the sound
    // model.
    emit settingsChanged();
}

void PlayerDialog::onHelpAbout() {
    showAboutBox(this);
}

} // namespace tonvex
