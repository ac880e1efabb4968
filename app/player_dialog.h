// SPDX-License-Identifier: MIT
// The main window: a small fixed dialog with a menu and the four transport buttons. It shows
// what the PlayerController plays and hands the user's commands to it; the audio output and
// the loaded file live in `player`.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include "app/file_types.h"
#include "app/player_controller.h"
#include "app/settings_store.h"

class QAction;
class QWidget;
class QMenu;
class QMenuBar;

namespace tonvex {

class NowPlayingWindow;
class VoicesWindow;
class PlaylistWindow;
class SingleWindow;

class PlayerDialog : public QDialog {
    Q_OBJECT

  public:
    explicit PlayerDialog(QWidget* parent = nullptr);
    // The window's end: the audio output closes before anything else is released.
    ~PlayerDialog() override;

    PlayerController& controller() { return controller_; }
    NowPlayingWindow* nowPlayingWindow() const { return nowPlaying_; }
    VoicesWindow* voicesWindow() const { return voicesWindow_; }
    PlaylistWindow& playlistWindow() { return *playlist_; }
    SingleWindow* singleWindow() const { return single_; }
    // View > Single Window: the panels go into the single window, which shows instead of this
    // one, or back to windows of their own beside this one.
    void setSingleWindow(bool on);

    // The play mode, the details toggle, the last folder, the volume and the windows beside
    // this one from the store, and back.
    void applySettings(const Settings& settings);
    void storeSettingsIn(Settings& settings) const;

    // Initialises the window and runs it modally until Exit, Escape or the close box.
    int run();
    // The files and folders named on the command line as the queue, waiting to play when the
    // window is up; one message box for what did not load.
    void openCommandLine(const std::vector<std::string>& arguments);
    // A queue kept from an earlier run, its song waiting at `position`; no box for what did
    // not load.
    void restoreQueue(const std::vector<MusicItem>& items, int index, qint64 position);
    // With a file loaded, names it in the title and starts playback; puts the focus on ">".
    void initialise();

    // File > Open... : asks for files (several may be chosen), then openFiles.
    void onFileOpen();
    // Makes `paths` (bytes as the system gave them) the queue and loads the first that loads
    // (extension after the last "." of the file name). On success the title names the file
    // and the audio output is reopened, stopped at the file's start; on failure the message
    // box, and the title and any music playing stay as they were.
    void openFiles(const std::vector<std::string>& paths);
    void openFile(const std::string& path) { openFiles({path}); }
    // File > Add Files... : the chosen files join the end of the queue; what plays goes on.
    void onAddFiles();
    // File > Open Folder... : the folder's music files replace the queue, as File > Open does.
    void onOpenFolder();
    // File > Open Playlist... and Save Playlist... (M3U8).
    void onOpenPlaylist();
    void onSavePlaylist();
    // Writes the queue as a playlist at `path`; false, with `error` set, when it cannot.
    bool savePlaylist(const QString& path, QString& error);
    // File > Options...: registers the file types chosen, then tells what became of it.
    void onFileOptions();
    void onFileProperties();
    void onFileExit();
    // The player's end, from whichever layout shows: the single window closes with it.
    void done(int result) override;
    void onAudioSettings();
    void onHelpAbout();

    // Audio > Output Device: `names` lists the outputs there are (asked as the menu opens),
    // `use` plays on the one chosen (empty: the system's choice, the default).
    void setOutputDevices(std::function<std::vector<std::string>()> names,
                          std::function<void(const std::string&)> use);
    const std::string& outputDevice() const { return outputDevice_; }

    // The folder File > Open starts in, as bytes.
    const std::string& lastFolder() const { return lastFolder_; }

  signals:
    // Something storeSettingsIn writes has changed (the output format included).
    void settingsChanged();

  protected:
    // Hidden behind the single window, a close still ends the player.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // The constructor's steps, in order.
    void setUpWindow();
    QMenuBar* buildMenus();
    void buildFileMenu(QMenuBar* menuBar);
    void buildAudioMenu(QMenuBar* menuBar);
    void buildVoicesMenu(QMenu* audio);
    void buildRepeatMenu(QMenu* audio);
    void buildViewMenu(QMenuBar* menuBar);
    void buildTagTextMenu(QMenu* view);
    void buildHelpMenu(QMenuBar* menuBar);
    QWidget* buildButtons();
    void addKeys();
    void buildDetailsLine(int width);
    void layOut(QMenuBar* menuBar, QWidget* buttons);
    void followController();
    void followSettings();

    // A menu item that is also the window's own, so that its key works wherever the focus is.
    QAction* addItem(QMenu* menu, const QString& text, const char* name,
                     const QKeySequence& key = QKeySequence());
    // A menu item of the original menu, with its command id.
    QAction* addCommand(QMenu* menu, const QString& text, const char* name, int id,
                        void (PlayerDialog::*handler)());
    template <typename Slot> void addKey(const QKeySequence& key, Slot slot);
    void rememberFolderOfCurrent();

    void showLoadedFileName();
    void showSummary();
    // The window `action` shows, restored from `geometry`, shown if `shown`.
    void restoreWindow(QWidget* window, QAction* action, const QByteArray& geometry, bool shown);
    void showMutedVoices(uint8_t mask);
    void showPlayMode(PlayMode mode);
    void showRepeat(Repeat repeat);
    void showRegisterResult(const FileTypeChoice& choice);
    void buildLengthMenu(QMenu* audio);
    // Where a window of its own goes the first time it shows: beside this one, the n-th of them
    // a step further down.
    void placeBeside(QWidget* window, int n);
    struct PanelWindow {
        QWidget* window;
        QAction* shows;
    };
    PanelWindow panel(int index) const;
    // Runs `open`, a load the user asked for: what did not load is told in one message box
    // (none while one is up already), what was left out in the playlist's status bar.
    void openWithOneBox(const std::function<bool()>& open);

    PlayerController controller_;
    QPushButton* playButton_ = nullptr;
    QLabel* details_;
    QAction* showDetails_;
    QAction* showNowPlaying_;
    NowPlayingWindow* nowPlaying_;
    QAction* showVoices_;
    VoicesWindow* voicesWindow_;
    QAction* loopForever_;
    QAction* tagLength_;
    QAction* voices_[8];
    std::string lastFolder_;
    PlaylistWindow* playlist_;
    QAction* showPlaylist_;
    QAction* repeat_[3];
    QAction* lengthLoops_[kMaxLengthLoops + 1]; // "As tagged", then 1 to 9 loops
    QAction* tagEncodings_[4];                  // by TagEncoding
    QAction* shuffle_;
    bool restored_ = false; // the song loaded waits for ">", not played when the window shows
    QAction* showSingle_;
    SingleWindow* single_ = nullptr;
    // Where the panels stood as windows of their own while they are lent to the single window.
    QByteArray floatingGeometry_[3];
    bool switching_ = false; // run() goes on in the other layout
    QMenu* outputDevices_;
    std::string outputDevice_; // empty: the system's choice
    std::function<std::vector<std::string>()> outputNames_;
    std::function<void(const std::string&)> useOutput_;
    void fillOutputDevices();
    bool boxUp_ = false;
};

} // namespace tonvex
