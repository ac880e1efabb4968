// The main window: a small fixed dialog with a menu and the four transport buttons. It holds
// the window side of playback; the audio output and the loaded file live in `player`.
#pragma once

#include <string>

#include <QDialog>
#include <QPushButton>
#include <QString>

namespace tonvex {

class PlayerDialog : public QDialog {
  public:
    explicit PlayerDialog(QWidget* parent = nullptr);
    // The window's end: the audio output closes before anything else is released.
    ~PlayerDialog() override;

    // Initialises the window and runs it modally until Exit, Escape or the close box.
    int run();
    // With a file loaded, names it in the title and starts playback; puts the focus on ">".
    void initialise();

    // File > Open... : asks for a file, then openFile.
    void onFileOpen();
    // Loads `path` (extension after the last "." of the file name). On success the title names
    // the file and the audio output is reopened, stopped at the file's start; on failure the
    // message box, and the title and any music playing stay as they were.
    // `path` is the bytes the system gave.
    void openFile(const std::string& path);
    void onFileOptions();
    void onFileExit();
    void onAudioSettings();
    void onHelpAbout();

  private:
    QPushButton* playButton() const;
    void showLoadedFileName();
};

// "Unable to load SPC file :\n" and the path, with an OK button.
void showLoadFailure(QWidget* parent, const std::string& path);

// The program's About box: its icon, its name and a word of thanks.
void showAboutBox(QWidget* parent);

} // namespace tonvex
