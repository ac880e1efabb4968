// SPDX-License-Identifier: MIT
// The desktop player through N cycles (the argument, default 1000) of File > Open (alternately
// the demo's SPC file and its DSP stream), ">", "||", "<<", "#" and Audio > Settings confirmed
// with OK, the format changing every time; every tenth cycle plays long enough for buffers to
// come back and be refilled, every other one changes the settings while playing. Runs on the
// offscreen platform with SDL's dummy driver and homes of its own. Prints the peak resident
// memory over the first and the last tenth of the cycles and fails when it grew by more than
// 4 MiB. Not part of the test suite: scripts/soak.sh runs it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include "app/player_app.h"
#include "app/player_dialog.h"
#include "app_test.h"
#include "playback/audio_output.h"

namespace {

constexpr double kAllowedGrowthMiB = 4.0;
constexpr int kModalTimeoutMs = 10000;

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs `action` on the next modal window named `name`, from the event loop that window runs.
// One poller for the whole run, so that the soak itself allocates nothing per cycle.
class ModalDriver {
  public:
    ModalDriver() {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    }
    void when(const QString& name, std::function<void(QWidget*)> action) {
        name_ = name;
        action_ = std::move(action);
        waited_ = 0;
        timer_.start();
    }
    bool failed() const { return failed_; }

  private:
    void poll() {
        QWidget* window = QApplication::activeModalWidget();
        if (window && window->objectName() == name_) {
            timer_.stop();
            action_(window);
        } else if (++waited_ > kModalTimeoutMs) {
            timer_.stop();
            failed_ = true;
            std::fprintf(stderr, "gui_soak: window %s did not show\n", qPrintable(name_));
            if (window) window->close();
        }
    }

    QTimer timer_;
    QString name_;
    std::function<void(QWidget*)> action_;
    int waited_ = 0;
    bool failed_ = false;
};

void runEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class Soak {
  public:
    explicit Soak(long cycles) : cycles_(cycles), tenth_(std::max(1L, cycles / 10)) {}

    // Runs from the main window's own modal loop, one cycle per pass of that loop.
    void start() {
        modal_.when(QStringLiteral("player-window"), [this](QWidget* window) {
            window_ = static_cast<tonvex::PlayerDialog*>(window);
            QTimer::singleShot(0, [this] { cycle(); });
        });
    }

    int report() const {
        const double growth = lastPeak_ - firstPeak_;
        std::printf("gui_soak: %ld cycles (%ld done), peak RSS %.1f MiB over the first tenth, "
                    "%.1f MiB over the last, growth %.1f MiB (allowed %.1f)\n",
                    cycles_, done_, firstPeak_, lastPeak_, growth, kAllowedGrowthMiB);
        if (modal_.failed() || done_ != cycles_) return 1;
        return growth > kAllowedGrowthMiB ? 1 : 0;
    }

  private:
    void press(const char* name) { window_->findChild<QPushButton*>(QLatin1String(name))->click(); }

    void cycle() {
        const long i = done_;
        const char* song = i % 2 ? "/examples/demo.dst" : "/examples/demo.spc";
        window_->openFile(
            tonvex::test::systemName(QStringLiteral(TONVEX_SOURCE_DIR) + QLatin1String(song)));
        press("play");
        if (i % 10 == 5) runEventsFor(300); // buffers come back and are refilled
        press("pause");
        press("rewind");
        press("stop");
        if (i % 2) press("play");
        changeSettings(i);

        const double rss = residentMiB();
        if (i < tenth_) firstPeak_ = std::max(firstPeak_, rss);
        if (i >= cycles_ - tenth_) lastPeak_ = std::max(lastPeak_, rss);
        ++done_;
        if (done_ < cycles_ && !modal_.failed())
            QTimer::singleShot(0, [this] { cycle(); });
        else
            window_->close();
    }

    // Every rate, depth, channel count and multiplier in turn.
    void changeSettings(long i) {
        modal_.when(QStringLiteral("settings-dialog"), [i](QWidget* dialog) {
            dialog->findChild<QComboBox*>(QStringLiteral("sample-rate"))
                ->setCurrentIndex(int(i % 8));
            const char* depth = (i / 8) % 2 ? "16-bit" : "8-bit";
            const char* channels = (i / 16) % 2 ? "stereo" : "mono";
            dialog->findChild<QRadioButton*>(QLatin1String(depth))->click();
            dialog->findChild<QRadioButton*>(QLatin1String(channels))->click();
            dialog->findChild<QComboBox*>(QStringLiteral("volume-multiplier"))
                ->setCurrentIndex(int(i % 4));
            dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        });
        window_->findChild<QAction*>(QStringLiteral("audio-settings"))->trigger();
    }

    const long cycles_;
    const long tenth_;
    long done_ = 0;
    double firstPeak_ = 0;
    double lastPeak_ = 0;
    tonvex::PlayerDialog* window_ = nullptr;
    ModalDriver modal_;
};

} // namespace

int main(int argc, char** argv) {
    long cycles = 1000;
    if (argc > 1) {
        char* end = nullptr;
        cycles = std::strtol(argv[1], &end, 10);
        if (*argv[1] == '\0' || *end != '\0' || cycles < 1 || cycles > 100000000) {
            std::fprintf(stderr, "usage: gui_soak [cycles]  (1 to 100000000, default 1000)\n");
            return 2;
        }
    }
    QTemporaryDir homes;
    tonvex::test::prepareEnvironment(homes);
    QApplication application(argc, argv);
    Soak soak(cycles);
    soak.start();
    tonvex::PlayerApp().run({});
    return soak.report();
}
