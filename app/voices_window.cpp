// SPDX-License-Identifier: MIT
#include "app/voices_window.h"

#include <algorithm>
#include <cmath>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/player_controller.h"

namespace tonvex {

namespace {

// Draws a level bar for each voice and two master bars in step with the output. While the window
// is shown, a timer calls refresh, which works out the chunk being heard, asks the engine for the
// meters since the last look and hands each voice its part through showMeter; paintEvent draws
// from what that stored. Mutes travel in a circle: a click goes to the controller, whose
// mutedVoicesChanged signal brings the new mask back to showMuted.
constexpr int kRefreshMilliseconds = 33; // 30 a second
// A full bar with no new level drops below the 0.01 cut-off after 24 refreshes, about 0.8 seconds.
constexpr double kDecayPerRefresh = 0.82;
constexpr double kRangeDb = 48;
constexpr int kMsPerChunk = 10;

} // namespace

// Half of full scale, 32768, is about -6 dB and gives 1 - 6/48, or 0.875; levels of 260 and below
// fall under -48 dB and clamp to 0.
double meterScale(uint16_t level) {
    if (level == 0) return 0;
    const double db = 20 * std::log10(level / 65535.0);
    return std::clamp(1 + db / kRangeDb, 0.0, 1.0);
}

// Voices count from 0 in code and signals but from 1 in names and texts, so voice 0 is
// "voice-meter-1" and key 1.
VoiceMeterWidget::VoiceMeterWidget(int voice, QWidget* parent) : QWidget(parent), voice_(voice) {
    setObjectName(QStringLiteral("voice-meter-%1").arg(voice + 1));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Voice %1: click to mute or unmute (key %1)").arg(voice + 1));
    setMinimumSize(sizeHint());
}

void VoiceMeterWidget::showMeter(const VoiceMeter& meter, bool heard) {
    meter_ = meter;
    const double level = heard ? meterScale(meter.level) : 0;
    // The bar jumps up at once but falls by 18% a call at most, also when nothing is heard.
    shown_ = std::max(level, shown_ * kDecayPerRefresh);
    if (shown_ < 0.01) shown_ = 0;
    if (heard && (meter.flags & kMeterKeyedOn)) keyMark_.start();
    update();
}

void VoiceMeterWidget::setMuted(bool muted) {
    muted_ = muted;
    update();
}

void VoiceMeterWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const int text = fontMetrics().height();
    const int top = 6 + text / 2; // room for the key-on light
    // Leaves three text lines below: at height 150 with 16-pixel text, top is 14, the bar is 84
    // high and the text runs from 99 to 146.
    const QRect bar(4, top, width() - 8, height() - top - 3 * text - 4);
    painter.fillRect(bar, colours.color(QPalette::Base).darker(110));
    const int filled = int(bar.height() * shown_);
    const QColor colour =
        muted_ ? colours.color(QPalette::Mid) : colours.color(QPalette::Highlight);
    // QRect's bottom() is the last row inside, hence the + 1: 42 filled rows above bottom 97 start
    // at 56.
    painter.fillRect(QRect(bar.left(), bar.bottom() - filled + 1, bar.width(), filled), colour);
    painter.setPen(colours.color(QPalette::Mid));
    // A one-pixel pen draws one pixel beyond the rectangle's size, so it is shrunk to keep the
    // outline on the bar.
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
    if (keyMarkShown()) // a light above the bar for each key-on
        painter.fillRect(QRect(bar.left(), 2, bar.width(), text / 2), QColor(255, 170, 0));

    painter.setPen(colours.color(muted_ ? QPalette::PlaceholderText : QPalette::WindowText));
    QString flags;
    if (meter_.flags & kMeterEcho) flags += QLatin1Char('E');
    if (meter_.flags & kMeterNoise) flags += QLatin1Char('N');
    if (meter_.flags & kMeterPitchMod) flags += QLatin1Char('P');
    const int y = bar.bottom() + 2;
    painter.drawText(QRect(0, y, width(), text), Qt::AlignCenter,
                     muted_ ? QStringLiteral("muted") : QString::number(voice_ + 1));
    painter.drawText(QRect(0, y + text, width(), text), Qt::AlignCenter,
                     QStringLiteral("#%1").arg(meter_.source));
    painter.drawText(QRect(0, y + 2 * text, width(), text), Qt::AlignCenter, flags);
}

// Leaves muted_ alone; the new state arrives through setMuted once the controller has reported it.
void VoiceMeterWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked(voice_);
}

VoicesWindow::VoicesWindow(PlayerController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window), controller_(controller) {
    setObjectName(QStringLiteral("voices-window"));
    setWindowTitle(QStringLiteral("Voices - Tonvex"));
    auto* row = new QHBoxLayout;
    for (int v = 0; v < kVoiceCount; ++v) {
        meters_[v] = new VoiceMeterWidget(v, this);
        row->addWidget(meters_[v]);
        connect(meters_[v], &VoiceMeterWidget::clicked, this, [this](int voice) {
            // The mask is read at the click, so mutes made elsewhere count: with mask 0x05, voice
            // 2 has its bit set and is unmuted.
            controller_.setVoiceMuted(voice, !(controller_.mutedVoices() & (1u << voice)));
        });
    }
    auto* master = new QGridLayout;
    const auto addMaster = [&](const char* name, const QString& label, int line) {
        auto* bar = new QProgressBar(this);
        bar->setObjectName(QLatin1String(name));
        bar->setRange(0, 1000);
        bar->setTextVisible(false);
        master->addWidget(new QLabel(label, this), line, 0);
        master->addWidget(bar, line, 1);
        return bar;
    };
    left_ = addMaster("master-left", QStringLiteral("L"), 0);
    right_ = addMaster("master-right", QStringLiteral("R"), 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row, 1);
    layout->addLayout(master);

    timer_.setInterval(kRefreshMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &VoicesWindow::refresh);
    connect(&controller_, &PlayerController::mutedVoicesChanged, this, &VoicesWindow::showMuted);
    // The signal tells only of later changes, so the present mask is applied here, after meters_
    // is filled.
    showMuted(controller_.mutedVoices());
}

void VoicesWindow::showMuted(uint8_t mask) {
    for (int v = 0; v < kVoiceCount; ++v)
        meters_[v]->setMuted(mask & (1u << v));
}

void VoicesWindow::refresh() {
    Engine& engine = controller_.engine();
    const uint64_t heard = engine.heardChunk();
    // heard_ starts at UINT64_MAX, so the first look normally starts the clock that elapsed()
    // reads below.
    if (heard != heard_) {
        heard_ = heard;
        heardSince_.start();
        shownUpTo_ = std::min(shownUpTo_, heard); // a seek back, a stop
    }
    // Into the buffer playing now by the time since it started; its 25 chunks at most.
    const uint64_t now =
        heard + uint64_t(std::min<qint64>(heardSince_.elapsed() / kMsPerChunk, 24));
    ChunkMeters meters;
    // Every chunk since the last look, so that no key-on between two looks goes unseen.
    const uint64_t from = std::min(std::max(shownUpTo_, heard), now);
    // With heard 100, 70 ms gone and shownUpTo_ 104, this reads chunks 104 to 107. A second look
    // within the same 10 ms reads 107 again, so the range is never empty.
    const bool playing = engine.isPlaying() && engine.metersOf(from, now + 1, meters);
    shownUpTo_ = now + 1;
    for (int v = 0; v < kVoiceCount; ++v)
        meters_[v]->showMeter(meters.voices[v], playing);
    // The master bars show the value as it is, without the decay of the voice bars.
    left_->setValue(playing ? int(1000 * meterScale(meters.left)) : 0);
    right_->setValue(playing ? int(1000 * meterScale(meters.right)) : 0);
}

void VoicesWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    controller_.engine().setMeterCapture(true);
    timer_.start();
    emit visibilityChanged(true);
}

// The bars keep their last level while hidden and decay from there when the timer runs again.
void VoicesWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
    controller_.engine().setMeterCapture(false);
    emit visibilityChanged(false);
}

} // namespace tonvex
