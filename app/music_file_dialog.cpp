// SPDX-License-Identifier: MIT
#include "app/music_file_dialog.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QFileDialog>

#include "app/system_paths.h"

namespace tonvex {

namespace {

// Qt's filter syntax takes the patterns from the last parentheses; with the details hidden the
// list shows the descriptions as they stand. "*" stands for the "*.*" of the description.
const QString kOpenFilters = QStringLiteral(
    "Tonvex Files (*.spc,*.dst) (*.dst *.spc *.sp0 *.sp1 *.sp2 *.sp3 *.sp4 *.sp5 *.sp6 *.sp7 "
    "*.sp8 *.sp9 *.rsn *.rar *.zip *.7z *.m3u *.m3u8);;"
    "SPC Files (*.spc) (*.spc);;"
    "DSP Stream (*.dst) (*.dst);;"
    "Song Archives (*.rsn,*.rar,*.zip,*.7z) (*.rsn *.rar *.zip *.7z);;"
    "Playlists (*.m3u,*.m3u8) (*.m3u *.m3u8);;"
    "All Files (*.*) (*)");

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

std::vector<std::string> askForMusicFiles(QWidget* parent, const std::string& folder) {
    MusicFileDialog dialog(parent, QString(), displayPath(folder), kOpenFilters);
    dialog.setObjectName(QStringLiteral("open-dialog"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    std::vector<std::string> paths;
    if (dialog.exec() != QDialog::Accepted) return paths;
    for (const QString& path : dialog.selectedFiles())
        paths.push_back(systemPath(path));
    return paths;
}

std::string askForMusicFolder(QWidget* parent, const std::string& folder) {
    QFileDialog dialog(parent, QStringLiteral("Open Folder"), displayPath(folder));
    dialog.setObjectName(QStringLiteral("open-folder-dialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return systemPath(dialog.selectedFiles().front());
}

} // namespace tonvex
