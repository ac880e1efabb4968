// The main window: a small fixed dialog with a menu and the four transport buttons. It shows
// what the PlayerController plays and hands the user's commands to it; the audio output and
// the loaded file live in `player`.
#pragma once

#include <string>
#include <vector>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include "app/player_controller.h"
#include "app/settings_store.h"

class QAction;
class QWidget;
class QMenu;
class QMenuBar;

namespace tonvex {

class NowPlayingWindow;

class PlayerDialog : public QDialog {
    Q_OBJECT

  public:
    explicit PlayerDialog(QWidget* parent = nullptr);
    // The window's end: the audio output closes before anything else is released.
    ~PlayerDialog() override;

    PlayerController& controller() { return controller_; }
    NowPlayingWindow* nowPlayingWindow() const { return nowPlaying_; }

    // The play mode, the details toggle, the last folder, the volume and the windows beside
    // this one from the store, and back.
    void applySettings(const Settings& settings);
    void storeSettingsIn(Settings& settings) const;

    // Initialises the window and runs it modally until Exit, Escape or the close box.
    int run();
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
    void onFileOptions();
    void onFileExit();
    void onAudioSettings();
    void onHelpAbout();

    // The folder File > Open starts in, as bytes.
    const std::string& lastFolder() const { return lastFolder_; }

  signals:
    // Something storeSettingsIn writes has changed (the output format included).
    void settingsChanged();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // The constructor's steps, in order.
    void setUpWindow();
    QMenuBar* buildMenus();
    void buildFileMenu(QMenuBar* menuBar);
    void buildAudioMenu(QMenuBar* menuBar);
    void buildVoicesMenu(QMenu* audio);
    void buildViewMenu(QMenuBar* menuBar);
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

    PlayerController controller_;
    QPushButton* playButton_ = nullptr;
    QLabel* details_;
    QAction* showDetails_;
    QAction* showNowPlaying_;
    NowPlayingWindow* nowPlaying_;
    QAction* loopForever_;
    QAction* tagLength_;
    QAction* voices_[8];
    std::string lastFolder_;
};

} // namespace tonvex
