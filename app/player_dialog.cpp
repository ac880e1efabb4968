#include "app/player_dialog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMenuBar>
#include <QMessageBox>
#include <QVBoxLayout>

#include "app/dialog_units.h"
#include "app/file_types.h"
#include "app/options_dialog.h"
#include "app/resources.h"
#include "app/settings_dialog.h"
#include "app/system_paths.h"
#include "core/sound_module.h"
#include "engine/engine.h"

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
    "*.sp8 *.sp9);;"
    "SPC Files (*.spc) (*.spc);;"
    "DSP Stream (*.dst) (*.dst);;"
    "All Files (*.*) (*)");

struct TransportButton {
    const char* id;
    const char* name;
    const char* face;
    int left;
    void (*operation)();
};

constexpr TransportButton kTransportButtons[] = {
    {"1012", "<<", "rewind", 7, engine::rewind},
    {"1013", ">", "play", 26, engine::play},
    {"1014", "||", "pause", 45, engine::pause},
    {"1015", "#", "stop", 64, engine::stop},
};

} // namespace

PlayerDialog::PlayerDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("102"));
    // A window of its own on the taskbar, with a minimise box and no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Tonvex"));
    setWindowIcon(resourceIcon(QStringLiteral("tonvex")));

    auto* menuBar = new QMenuBar(this);
    // The command ids name the menu items.
    const auto addCommand = [this](QMenu* menu, const QString& text, const char* id,
                                   void (PlayerDialog::*handler)()) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(id));
        connect(action, &QAction::triggered, this, handler);
    };
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    addCommand(file, QStringLiteral("&Open..."), "32771", &PlayerDialog::onFileOpen);
    addCommand(file, QStringLiteral("Options..."), "32775", &PlayerDialog::onFileOptions);
    addCommand(file, QStringLiteral("E&xit"), "32772", &PlayerDialog::onFileExit);
    QMenu* audio = menuBar->addMenu(QStringLiteral("&Audio"));
    addCommand(audio, QStringLiteral("&Settings..."), "32774", &PlayerDialog::onAudioSettings);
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
        button->setIcon(QIcon(QStringLiteral(":/buttons/%1.png").arg(QLatin1String(entry.face))));
        button->setIconSize(QSize(16, 16));
        button->setGeometry(units.rect(entry.left, kButtonTop, kButtonWidth, kButtonHeight));
        connect(button, &QPushButton::clicked, this, entry.operation);
    }
    playButton()->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addWidget(client);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

PlayerDialog::~PlayerDialog() {
    engine::closeOutput();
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
        engine::openOutput();
        engine::play();
    }
    playButton()->setFocus();
}

void PlayerDialog::showLoadedFileName() {
    setWindowTitle(QStringLiteral("%1 - Tonvex").arg(displayPath(player.loadedFileName)));
}

void PlayerDialog::onFileOpen() {
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), kOpenFilters,
                                                      nullptr, QFileDialog::HideNameFilterDetails);
    if (!path.isEmpty()) openFile(systemPath(path));
}

void PlayerDialog::openFile(const std::string& path) {
    if (!engine::openMusicFile(path, engine::ExtensionRule::LastDotOfName)) {
        showLoadFailure(this, path);
        return;
    }
    showLoadedFileName();
    engine::openOutput();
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

void showLoadFailure(QWidget* parent, const std::string& path) {
    QMessageBox::warning(parent, QStringLiteral("Tonvex"),
                         QStringLiteral("Unable to load SPC file :\n") + displayPath(path),
                         QMessageBox::Ok);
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
