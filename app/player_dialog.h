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

namespace tonvex {

class PlayerDialog : public QDialog {
  public:
    explicit PlayerDialog(QWidget* parent = nullptr);
    // The window's end: the audio output closes before anything else is released.
    ~PlayerDialog() override;

    PlayerController& controller() { return controller_; }

    // The play mode, the details toggle and the last folder from the store, and back.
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

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    QPushButton* playButton() const;
    void showLoadedFileName();
    void showSummary();
    void showMutedVoices(uint8_t mask);
    void showPlayMode(PlayMode mode);

    PlayerController controller_;
    QLabel* details_;
    QAction* showDetails_;
    QAction* loopForever_;
    QAction* tagLength_;
    QAction* voices_[8];
    std::string lastFolder_;
};

// "Unable to load SPC file :\n" and the path, with an OK button; the reason, when known, below.
void showLoadFailure(QWidget* parent, const QString& path, const QString& reason = QString());

// The program's About box: its icon, its name and a word of thanks.
void showAboutBox(QWidget* parent);

// The local files of a drop's text/uri-list, as the bytes the URIs carry (file:// URIs only).
std::vector<std::string> droppedPaths(const QByteArray& uriList);

} // namespace tonvex
