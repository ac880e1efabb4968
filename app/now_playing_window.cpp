// SPDX-License-Identifier: MIT
#include "app/now_playing_window.h"

#include <algorithm>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProxyStyle>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/player_controller.h"

namespace tonvex {

namespace {

// Shows the controller's current song, state, position and volume in a separate window and sends
// the user's slider and button input back to it. The window keeps no copy of the song: each
// controller signal leads to a show method that reads the values afresh. Those methods block the
// sliders' signals while setting them, so that a display update does not come back as a seek or a
// volume change. The seek slider counts milliseconds and the controller microseconds, so values
// are converted on the way in and out.
constexpr int kSeekStepMs = 5000; // as Left and Right in the classic window
constexpr int kSeekPageMs = 30000;

// Indexed by the number of PlayerController::State in showState, so the order here must follow
// that enumeration.
const char* const kStates[] = {"Stopped", "Playing", "Paused", "No audio output"};

// A click on the groove goes where it was clicked, not a page towards it.
class JumpToClickStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    // The slider asks its style which mouse buttons place the handle directly. Only that answer is
    // changed; all other hints come from the style underneath.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

} // namespace

// Qt::Window makes this a window of its own even with a parent, which still owns it.
NowPlayingWindow::NowPlayingWindow(PlayerController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window), controller_(controller) {
    setObjectName(QStringLiteral("now-playing"));
    setWindowTitle(QStringLiteral("Now Playing - Tonvex"));

    auto* form = new QFormLayout;
    title_ = addField(form, "title", QStringLiteral("Title:"));
    game_ = addField(form, "game", QStringLiteral("Game:"));
    artist_ = addField(form, "artist", QStringLiteral("Artist:"));
    dumper_ = addField(form, "dumper", QStringLiteral("Dumper:"));
    comment_ = addField(form, "comment", QStringLiteral("Comment:"));
    date_ = addField(form, "date", QStringLiteral("Date:"));
    // What only xid6 holds: shown when the song has it.
    soundtrack_ = addField(form, "soundtrack", QStringLiteral("Soundtrack:"));
    track_ = addField(form, "track", QStringLiteral("Track:"));
    publisher_ = addField(form, "publisher", QStringLiteral("Publisher:"));
    loop_ = addField(form, "loop", QStringLiteral("Loop:"));
    // Kept for showSong, which hides and shows whole rows of it.
    form_ = form;
    state_ = addField(form, "state", QStringLiteral("State:"));

    seek_ = new QSlider(Qt::Horizontal, this);
    seek_->setObjectName(QStringLiteral("seek"));
    seek_->setSingleStep(kSeekStepMs);
    seek_->setPageStep(kSeekPageMs);
    seek_->setToolTip(
        QStringLiteral("Click or drag to go there, or use the arrow keys and the wheel"));
    // setStyle does not take ownership of a style, so the slider is made its parent and deletes
    // it.
    auto* jumpStyle = new JumpToClickStyle;
    jumpStyle->setParent(seek_);
    seek_->setStyle(jumpStyle);
    time_ = new QLabel(this);
    time_->setObjectName(QStringLiteral("time"));
    // Keys, the wheel and clicks move it at once; a drag seeks where it is let go.
    connect(seek_, &QSlider::valueChanged, this, [this] {
        // While the handle is held, each step of the drag also changes the value. Those are
        // skipped, or one drag would set off a long run of seeks.
        if (!seek_->isSliderDown()) seekToSlider();
    });
    // The value may have stopped changing before the button comes up, so the end of a drag needs
    // its own connection.
    connect(seek_, &QSlider::sliderReleased, this, &NowPlayingWindow::seekToSlider);
    // Previews the time under the handle. showPosition leaves this label alone during a drag, so
    // the two do not overwrite each other.
    connect(seek_, &QSlider::sliderMoved, this, [this](int ms) {
        time_->setText(clockText(qint64(ms) * 1000) + QStringLiteral(" / ") + lengthOnBar());
    });
    auto* seekRow = new QHBoxLayout;
    seekRow->addWidget(seek_, 1);
    seekRow->addWidget(time_);

    volume_ = new QSlider(Qt::Horizontal, this);
    volume_->setObjectName(QStringLiteral("volume"));
    volume_->setRange(0, 100);
    volume_->setSingleStep(5);
    volume_->setPageStep(10);
    volume_->setToolTip(QStringLiteral("Volume"));
    // Only changes by the user arrive here, since showVolume blocks the slider's signals while it
    // sets the value.
    connect(volume_, &QSlider::valueChanged, &controller_, &PlayerController::setVolume);
    // Its arrows move the volume; the player's keys would seek.
    volume_->installEventFilter(this);
    mute_ = new QToolButton(this);
    mute_->setObjectName(QStringLiteral("mute"));
    mute_->setText(QStringLiteral("Mute"));
    mute_->setCheckable(true);
    connect(mute_, &QToolButton::toggled, &controller_, &PlayerController::setVolumeMuted);
    volumeText_ = new QLabel(this);
    volumeText_->setObjectName(QStringLiteral("volume-text"));
    // As wide as its widest text, so that neither "muted" nor "100%" is cut or moves the row.
    volumeText_->setMinimumWidth(
        std::max(volumeText_->fontMetrics().horizontalAdvance(QStringLiteral("muted")),
                 volumeText_->fontMetrics().horizontalAdvance(QStringLiteral("100%"))));
    auto* volumeRow = new QHBoxLayout;
    volumeRow->addWidget(new QLabel(QStringLiteral("Volume:"), this));
    volumeRow->addWidget(volume_, 1);
    volumeRow->addWidget(volumeText_);
    volumeRow->addWidget(mute_);

    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("now-playing-status"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(seekRow);
    layout->addLayout(volumeRow);
    layout->addStretch(1);
    layout->addWidget(status_);
    layout->setContentsMargins(8, 8, 8, 0);
    // Measured before showSong hides the empty rows, so the height has room for all of them and a
    // song with more tag fields still fits.
    resize(360, sizeHint().height());

    connect(&controller_, &PlayerController::currentChanged, this, &NowPlayingWindow::showSong);
    connect(&controller_, &PlayerController::stateChanged, this, &NowPlayingWindow::showState);
    connect(&controller_, &PlayerController::summaryChanged, this, &NowPlayingWindow::showPosition);
    connect(&controller_, &PlayerController::seeked, this, &NowPlayingWindow::showPosition);
    // A long seek reports how far it has come. The message has no time limit and stays until the
    // seeked handler below clears it.
    connect(&controller_, &PlayerController::seekProgress, this,
            [this](qint64 target, int percent) {
                showStatus(
                    QStringLiteral("Seeking to %1\u2026 %2%").arg(clockText(target)).arg(percent));
            });
    // Only a seeking message is cleared, so a note about the audio output, or one set through
    // showStatus, stays up. The check relies on the first word of the text above.
    connect(&controller_, &PlayerController::seeked, this, [this] {
        if (status().startsWith(QLatin1String("Seeking"))) status_->clearMessage();
    });
    connect(&controller_, &PlayerController::playModeChanged, this,
            &NowPlayingWindow::showPosition);
    connect(&controller_, &PlayerController::volumeChanged, this, &NowPlayingWindow::showVolume);
    // No signal may have come yet, so the window is filled once from what the controller holds
    // now.
    showSong();
    showState();
    showVolume();
}

QLabel* NowPlayingWindow::addField(QFormLayout* form, const char* name, const QString& label) {
    auto* field = new QLabel(this);
    field->setObjectName(QLatin1String(name));
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Tag text comes from the music file. Left to guess the format, QLabel could take a title such
    // as <b>Boss</b> for markup and swallow the brackets.
    field->setTextFormat(Qt::PlainText);
    form->addRow(label, field);
    return field;
}

QString NowPlayingWindow::status() const {
    return status_->currentMessage();
}

void NowPlayingWindow::showStatus(const QString& text) {
    // Without a timeout the message stays until another replaces it or it is cleared.
    status_->showMessage(text);
}

void NowPlayingWindow::showSong() {
    title_->setText(controller_.title());
    game_->setText(controller_.game());
    artist_->setText(controller_.artist());
    dumper_->setText(controller_.dumper());
    comment_->setText(controller_.comment());
    date_->setText(controller_.date());
    // The tag is read only while a song can be played; otherwise these fields get empty text and
    // their rows disappear.
    const bool loaded = controller_.canPlay();
    const SpcTag& tag = controller_.tag();
    const std::pair<QLabel*, QString> extra[] = {
        {soundtrack_, loaded ? QString::fromStdString(tag.officialTitle) : QString()},
        {track_, loaded ? trackText(tag) : QString()},
        {publisher_, loaded ? publisherText(tag) : QString()},
        {loop_, loaded ? loopText(tag) : QString()}};
    for (const auto& [label, text] : extra) {
        label->setText(text);
        // Hides the caption together with the field, which hiding the label alone would not do.
        form_->setRowVisible(label, !text.isEmpty());
    }
    // The new song's length also changes the slider's range and the time text.
    showPosition();
}

void NowPlayingWindow::showState() {
    const PlayerController::State state = controller_.state();
    state_->setText(QLatin1String(kStates[int(state)]));
    // The reason is added when the controller has one. Once the state changes to another, the
    // message is recognised by its opening words and removed, while other messages are left
    // standing.
    if (state == PlayerController::State::NoOutput) {
        const QString reason = controller_.outputFailure();
        showStatus(reason.isEmpty() ? QStringLiteral("No audio output")
                                    : QStringLiteral("No audio output: ") + reason);
    } else if (status().startsWith(QLatin1String("No audio output"))) {
        status_->clearMessage();
    }
}

void NowPlayingWindow::showPosition() {
    const qint64 length = controller_.songLength();
    const qint64 position = controller_.position();
    // setRange can move the value as well as setValue can. Unblocked, either would reach
    // seekToSlider, and each update of the display would seek in the song.
    const QSignalBlocker quiet(seek_);
    seek_->setEnabled(controller_.canPlay());
    // The slider holds an int, so a length beyond about 24.8 days in milliseconds is cut to the
    // largest value instead of overflowing.
    seek_->setRange(0, int(std::min<qint64>(length / 1000, INT32_MAX)));
    // Held at the end while a looping song plays on past its length.
    if (!seek_->isSliderDown()) seek_->setValue(int(std::min(position, length) / 1000));
    // During a drag the label shows the time under the handle, not the playing position.
    if (seek_->isSliderDown()) return;
    QString text = clockText(position) + QStringLiteral(" / ") + lengthOnBar();
    // With a length of 180 s and a position of 200 s, the handle rests at 180000 and the text says
    // that the song is looping on.
    if (controller_.canPlay() && position > length) text += QStringLiteral(" (looping on)");
    time_->setText(text);
}

QString NowPlayingWindow::lengthOnBar() const {
    // The controller's own text for the length wins when it has one.
    const QString shown = controller_.lengthShown();
    if (!shown.isEmpty()) return shown;
    // A looping song without a length in its tag: the bar spans the default, a guess.
    return lengthText(controller_.songLength(), 0, controller_.canPlay());
}

void NowPlayingWindow::showVolume() {
    // Without the blockers, showing the volume would set it on the controller again, and likewise
    // for the mute button.
    const QSignalBlocker quietSlider(volume_);
    const QSignalBlocker quietButton(mute_);
    volume_->setValue(controller_.volume());
    mute_->setChecked(controller_.volumeMuted());
    // Muting changes only this text and the button; the slider keeps showing the level that
    // unmuting returns to.
    volumeText_->setText(controller_.volumeMuted()
                             ? QStringLiteral("muted")
                             : QStringLiteral("%1%").arg(controller_.volume()));
}

void NowPlayingWindow::seekToSlider() {
    // Widened before multiplying: one hour is 3600000 ms, and times 1000 that no longer fits a
    // 32-bit int.
    controller_.seek(qint64(seek_->value()) * 1000);
}

bool NowPlayingWindow::eventFilter(QObject* watched, QEvent* event) {
    // Qt offers a key to the focused widget as a ShortcutOverride before trying it as a shortcut.
    // Accepting it here makes the key arrive as an ordinary key press, which the slider handles
    // itself, by 5 for an arrow and 10 for a page key.
    if (watched == volume_ && event->type() == QEvent::ShortcutOverride) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End: event->accept(); return true;
        default: break;
        }
    }
    // Everything else, the key press that follows included, goes on to the slider untouched.
    return QWidget::eventFilter(watched, event);
}

void NowPlayingWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Sent from the event, so listeners hear of it however the window came up. hideEvent does the
    // same for closing it by its title bar or from code.
    emit visibilityChanged(true);
}

void NowPlayingWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit visibilityChanged(false);
}

} // namespace tonvex
