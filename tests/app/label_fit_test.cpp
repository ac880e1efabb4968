// SPDX-License-Identifier: MIT
// Every text of the player's windows fits where it is shown: in the default font and in one
// 1.5 times as large, at the scale the test runs at (ctest runs it at 100% and at 200%).
// Texts that the player shortens on purpose (the details line, the playlist's status) are
// not asked.
#include <QAbstractButton>
#include <QAction>
#include <QFont>
#include <QLabel>
#include <QMessageBox>

#include "app/now_playing_window.h"
#include "app/options_dialog.h"
#include "app/player_dialog.h"
#include "app/playlist_window.h"
#include "app/settings_dialog.h"
#include "app/voices_window.h"
#include "app_test.h"
#include "engine/engine.h"
#include "platform/sdl/sdl_wave_device.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

// The texts of `window` that do not fit, "name: text".
QStringList cutTexts(QWidget* window) {
    QStringList cut;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // A label that wraps takes another line instead of being cut, so only single-line labels
        // are measured.
        if (!label->isVisible() || label->text().isEmpty() || label->wordWrap()) continue;
        if (label->objectName() == QLatin1String("details-line") ||
            label->objectName() == QLatin1String("playlist-status-text"))
            continue;
        // The text's width on one line is held against the contents rectangle, which leaves out
        // the label's frame and margins.
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        if (needed > label->contentsRect().width())
            cut << label->objectName() + QStringLiteral(": ") + label->text();
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty()) continue;
        // A button is asked for its whole size hint, which counts the style's padding and an icon
        // as well as the text.
        if (button->sizeHint().width() > button->width())
            cut << button->objectName() + QStringLiteral(": ") + button->text();
    }
    return cut;
}

} // namespace

class LabelFitTest : public QObject {
    Q_OBJECT

    QTemporaryDir files_;
    // The window's engine plays through this device. As a member it outlives the window, which is
    // gone at the end of its block in textsFit.
    SdlWaveDevice device_;
    QFont defaultFont_;

  private slots:
    void initTestCase() {
        // Kept before any row changes the application's font, as the base for scaling and for
        // putting it back.
        defaultFont_ = QApplication::font();
        writeTaggedSpc(files_.filePath(QStringLiteral("song.spc")), "A Song", "A Game", "Someone",
                       "", "95");
    }

    void textsFit_data() {
        QTest::addColumn<double>("fontScale");
        QTest::newRow("default font") << 1.0;
        QTest::newRow("a font 1.5 times as large") << 1.5;
    }
    void textsFit() {
        QFETCH(double, fontScale);
        QFont font = defaultFont_;
        // Scaled from the stored font and not from the current one, so rows do not build on each
        // other: 10 points give 15 in the second row, whatever the first one set.
        font.setPointSizeF(defaultFont_.pointSizeF() * fontScale);
        // Set before the windows are built, so that they are laid out with this font from the
        // start.
        QApplication::setFont(font);
        {
            // The block ends the player's windows before the two dialogs below are built and
            // measured.
            PlayerDialog window;
            window.controller().engine().useWaveDevice(&device_);
            window.show();
            window.openFile(systemName(files_.filePath(QStringLiteral("song.spc"))));
            for (const char* name : {"show-now-playing", "show-playlist", "show-voices"})
                window.findChild<QAction*>(QLatin1String(name))->trigger();
            window.controller().setVolumeMuted(true); // "muted" is the wider text
            // Showing windows and changing texts leaves layout work in the event queue; without
            // this pass the labels would be measured at widths that are out of date.
            QApplication::processEvents();
            for (QWidget* shown :
                 {static_cast<QWidget*>(&window), static_cast<QWidget*>(window.nowPlayingWindow()),
                  static_cast<QWidget*>(&window.playlistWindow()),
                  static_cast<QWidget*>(window.voicesWindow())})
                QVERIFY2(cutTexts(shown).isEmpty(),
                         qPrintable(shown->objectName() + QStringLiteral(": ") +
                                    cutTexts(shown).join(QStringLiteral("; "))));
            window.controller().setVolumeMuted(false);
        }
        OutputFormat format;
        SettingsDialog settings(format, SoundModel::Design);
        settings.show();
        // The dialog is measured straight after show(), which lays it out before it returns.
        QVERIFY2(cutTexts(&settings).isEmpty(),
                 qPrintable(cutTexts(&settings).join(QStringLiteral("; "))));
        OptionsDialog options;
        options.show();
        QVERIFY2(cutTexts(&options).isEmpty(),
                 qPrintable(cutTexts(&options).join(QStringLiteral("; "))));
        // The font belongs to the whole application, so it is put back for whatever runs next.
        QApplication::setFont(defaultFont_);
    }
};

int main(int argc, char** argv) {
    return runAppTest<LabelFitTest>(argc, argv);
}

#include "label_fit_test.moc"
