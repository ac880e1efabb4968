#include "app/player_controller.h"

#include <algorithm>
#include <utility>

#include <QElapsedTimer>
#include <QStringDecoder>

#include "app/system_paths.h"

namespace tonvex {

namespace {

constexpr qint64 kMicroseconds = 1000000;

// Tags are written in whatever the ripper's system used: UTF-8 when it is valid, else Latin-1.
QString tagText(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(QByteArray::fromStdString(bytes));
    if (utf8.hasError()) text = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    return text.trimmed();
}

} // namespace

QString clockText(qint64 microseconds) {
    const qint64 seconds = std::max<qint64>(microseconds, 0) / kMicroseconds;
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

namespace {

QString itemPath(const MusicItem& item) {
    return item.member.empty()
               ? displayPath(item.path)
               : displayPath(item.path) + QLatin1Char('/') + displayPath(item.member);
}

} // namespace

PlayerController::PlayerController(QObject* parent) : QObject(parent) {
    poll_.setInterval(kPollMilliseconds);
    connect(&poll_, &QTimer::timeout, this, &PlayerController::poll);
    poll_.start();
    seekSlices_.setInterval(0);
    connect(&seekSlices_, &QTimer::timeout, this, &PlayerController::seekSlice);
}

const MusicItem* PlayerController::currentItem() const {
    return current_ >= 0 && current_ < int(queue_.size()) ? &queue_[current_] : nullptr;
}

bool PlayerController::hasNext() const {
    return cursor_ + 1 < int(queue_.size());
}

bool PlayerController::hasPrevious() const {
    return cursor_ > 0 && !queue_.empty();
}

bool PlayerController::openInputs(const std::vector<std::string>& inputs, ExtensionRule rule,
                                  bool openOutput, bool play) {
    std::vector<std::string> problems;
    std::vector<MusicItem> items = expandMusicInputs(inputs, problems);
    for (const std::string& problem : problems)
        emit loadFailed(displayPath(problem), QString());
    if (items.empty()) {
        if (problems.empty())
            for (const std::string& input : inputs)
                emit loadFailed(displayPath(input), QStringLiteral("No music files in it."));
        return false;
    }
    // A set of which nothing loads changes nothing: the old queue and its music stay.
    std::vector<MusicItem> oldQueue = std::exchange(queue_, std::move(items));
    std::vector<ExtensionRule> oldRules = std::exchange(rules_, {});
    rules_.assign(queue_.size(), rule);
    const int oldCurrent = std::exchange(current_, -1);
    const int oldCursor = cursor_;
    for (int i = 0; i < int(queue_.size()); ++i) {
        if (load(i, openOutput, play)) {
            emit queueChanged();
            return true;
        }
    }
    queue_ = std::move(oldQueue);
    rules_ = std::move(oldRules);
    current_ = oldCurrent;
    cursor_ = oldCursor;
    return false;
}

void PlayerController::appendInputs(const std::vector<std::string>& inputs) {
    std::vector<std::string> problems;
    std::vector<MusicItem> items = expandMusicInputs(inputs, problems);
    for (const std::string& problem : problems)
        emit loadFailed(displayPath(problem), QString());
    if (items.empty()) return;
    const int first = int(queue_.size());
    queue_.insert(queue_.end(), items.begin(), items.end());
    rules_.resize(queue_.size(), ExtensionRule::LastDotOfName);
    emit queueChanged();
    if (!engine_.fileLoaded()) openAt(first);
}

bool PlayerController::openAt(int index, bool play) {
    if (index < 0 || index >= int(queue_.size())) return false;
    return load(index, true, play || engine_.isPlaying());
}

bool PlayerController::next() {
    return hasNext() && openAt(cursor_ + 1);
}

bool PlayerController::previous() {
    return hasPrevious() && openAt(cursor_ - 1);
}

bool PlayerController::load(int index, bool openOutput, bool play) {
    cursor_ = index;
    const MusicItem& item = queue_[index];
    std::string error;
    LoadedSong song;
    if (!loadMusicItem(engine_, item, rules_[index], song, error)) {
        emit loadFailed(itemPath(item), QString::fromStdString(error));
        refreshState();
        return false;
    }
    abandonSeek();
    current_ = index;
    paused_ = false;
    song_ = std::move(song);
    applySongEnd();
    if (openOutput) engine_.openOutput();
    if (openOutput && play) engine_.play();
    emit currentChanged();
    emit seeked(0);
    refreshState();
    emit summaryChanged();
    return true;
}

void PlayerController::play() {
    if (seeking()) {
        resumeAfterSeek_ = true;
        paused_ = false;
        return;
    }
    engine_.play(); // opens the output again when it failed or went away
    paused_ = false;
    refreshState();
}

void PlayerController::pause() {
    if (seeking()) {
        paused_ = resumeAfterSeek_ || paused_;
        resumeAfterSeek_ = false;
        return;
    }
    if (engine_.isPlaying()) paused_ = true;
    engine_.pause();
    refreshState();
}

void PlayerController::playPause() {
    if (seeking() ? resumeAfterSeek_ : engine_.isPlaying())
        pause();
    else
        play();
}

void PlayerController::stop() {
    abandonSeek();
    engine_.stop();
    paused_ = false;
    refreshState();
    emit seeked(0);
    emit summaryChanged();
}

void PlayerController::rewind() {
    const bool resume = resumeAfterSeek_;
    abandonSeek();
    if (resume) engine_.play();
    engine_.rewind();
    refreshState();
    emit seeked(0);
    emit summaryChanged();
}

bool PlayerController::canPlay() const {
    return engine_.fileLoaded();
}

QString PlayerController::title() const {
    if (!engine_.fileLoaded()) return QString();
    const QString song = tagText(song_.tag.song);
    return song.isEmpty() ? displayPath(engine_.loadedFileName()) : song;
}

QString PlayerController::game() const {
    return engine_.fileLoaded() ? tagText(song_.tag.game) : QString();
}

QString PlayerController::artist() const {
    return engine_.fileLoaded() ? tagText(song_.tag.artist) : QString();
}

QString PlayerController::comment() const {
    return engine_.fileLoaded() ? tagText(song_.tag.comment) : QString();
}

qint64 PlayerController::position() const {
    const uint32_t rate = engine_.outputFormat().sampleRate;
    if (!engine_.fileLoaded() || rate == 0) return 0;
    return qint64(engine_.elapsedFrames() * kMicroseconds / rate);
}

std::optional<qint64> PlayerController::length() const {
    if (!engine_.fileLoaded() || !song_.tag.playLength) return std::nullopt;
    const uint64_t ticks = *song_.tag.playLength + song_.tag.fadeLength.value_or(0);
    return qint64(ticks * kMicroseconds / kTagTicksPerSecond);
}

uint64_t PlayerController::framesOf(qint64 position) const {
    return uint64_t(std::max<qint64>(position, 0)) * engine_.outputFormat().sampleRate /
           kMicroseconds;
}

SongLength PlayerController::songEnd() const {
    const SpcTag* tag = song_.kind == PlaybackMode::Spc ? &song_.tag : nullptr;
    return tonvex::songLength(tag, engine_.outputFormat().sampleRate, std::nullopt);
}

namespace {

// Seeks this far (in seconds of music) are done at once: a few milliseconds of emulation.
constexpr uint64_t kSeekAtOnceSeconds = 10;
// A slice emulates a second of music at a time for about this long, well within a frame.
constexpr qint64 kSeekSliceMilliseconds = 8;

} // namespace

void PlayerController::seek(qint64 position) {
    if (!engine_.fileLoaded()) return;
    const bool wasSeeking = seeking();
    const bool resume = wasSeeking ? resumeAfterSeek_ : engine_.isPlaying();
    abandonSeek();
    const uint64_t rate = engine_.outputFormat().sampleRate;
    const uint64_t target = std::min(framesOf(position), Engine::kSeekLimitSeconds * rate);
    const uint64_t now = engine_.elapsedFrames();
    const uint64_t from = target >= now ? now : 0; // backward: again from the start
    if (target - from <= kSeekAtOnceSeconds * rate) {
        engine_.seekTo(target);
        if (wasSeeking && resume) engine_.play();
        emit seeked(this->position());
        emit summaryChanged();
        return;
    }
    if (resume) engine_.pause();
    if (from == 0) engine_.seekTo(0);
    seekTarget_ = target;
    seekFrom_ = seekReached_ = from;
    resumeAfterSeek_ = resume;
    seekSlices_.start();
    emit seekProgress(qint64(target * kMicroseconds / rate), 0);
}

void PlayerController::seekSlice() {
    const uint64_t rate = engine_.outputFormat().sampleRate;
    QElapsedTimer clock;
    clock.start();
    while (seekReached_ < seekTarget_ && clock.elapsed() < kSeekSliceMilliseconds) {
        seekReached_ = std::min(seekTarget_, seekReached_ + rate);
        engine_.seekTo(seekReached_);
    }
    if (seekReached_ < seekTarget_) {
        const uint64_t done = seekReached_ - seekFrom_, all = seekTarget_ - seekFrom_;
        emit seekProgress(qint64(seekTarget_ * kMicroseconds / rate), int(done * 100 / all));
        emit summaryChanged();
        return;
    }
    const bool resume = resumeAfterSeek_;
    abandonSeek();
    if (resume) engine_.play();
    refreshState();
    emit seeked(position());
    emit summaryChanged();
}

void PlayerController::abandonSeek() {
    seekSlices_.stop();
    seekTarget_ = 0;
    resumeAfterSeek_ = false;
}

void PlayerController::seekBy(qint64 offset) {
    seek(std::max<qint64>(position() + offset, 0));
}

void PlayerController::applySongEnd() {
    engine_.setSongEnd(playMode_ == PlayMode::TagLength ? std::optional(songEnd()) : std::nullopt);
}

void PlayerController::setPlayMode(PlayMode mode) {
    if (mode == playMode_) return;
    playMode_ = mode;
    applySongEnd();
    emit playModeChanged(mode);
    emit summaryChanged();
}

uint8_t PlayerController::mutedVoices() const {
    return engine_.mutedVoices();
}

void PlayerController::setVoiceMuted(int voice, bool muted) {
    if (voice < 0 || voice > 7) return;
    const uint8_t bit = uint8_t(1u << voice);
    const uint8_t mask = muted ? uint8_t(mutedVoices() | bit) : uint8_t(mutedVoices() & ~bit);
    if (mask == mutedVoices()) return;
    engine_.setMutedVoices(mask);
    emit mutedVoicesChanged(mask);
}

void PlayerController::unmuteAll() {
    if (mutedVoices() == 0) return;
    engine_.setMutedVoices(0);
    emit mutedVoicesChanged(0);
}

QString PlayerController::dumper() const {
    return engine_.fileLoaded() ? tagText(song_.tag.dumper) : QString();
}

QString PlayerController::date() const {
    return engine_.fileLoaded() ? tagText(song_.tag.date) : QString();
}

qint64 PlayerController::songLength() const {
    if (!engine_.fileLoaded()) return 0;
    if (playMode_ == PlayMode::LoopForever)
        if (const std::optional<qint64> tagged = length()) return *tagged;
    return qint64(songEnd().frames * kMicroseconds /
                  std::max(engine_.outputFormat().sampleRate, 1u));
}

QString PlayerController::outputFailure() const {
    return state_ == State::NoOutput ? QString::fromStdString(engine_.outputFailure()) : QString();
}

double volumeGain(int percent) {
    const double fraction = std::clamp(percent, 0, 100) / 100.0;
    return fraction * fraction * fraction;
}

void PlayerController::setVolume(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent == volume_) return;
    volume_ = percent;
    engine_.setGain(volumeMuted_ ? 0.0 : volumeGain(volume_));
    emit volumeChanged(volume_, volumeMuted_);
}

void PlayerController::setVolumeMuted(bool muted) {
    if (muted == volumeMuted_) return;
    volumeMuted_ = muted;
    engine_.setGain(volumeMuted_ ? 0.0 : volumeGain(volume_));
    emit volumeChanged(volume_, volumeMuted_);
}

QString PlayerController::shortSummary() const {
    // Play, pause and stop as their buttons show them; no output stays in words.
    static const char16_t* const kSymbols[] = {u"\u25A0", u"\u25B6", u"\u2016", u"No audio output"};
    QString line = QString::fromUtf16(kSymbols[int(state_)]);
    if (!engine_.fileLoaded()) return line;
    line += QLatin1Char(' ') + clockText(position());
    std::optional<qint64> end = length();
    if (playMode_ == PlayMode::TagLength) end = songLength();
    if (end) line += QStringLiteral(" / ") + clockText(*end);
    return line + QLatin1Char(' ') + songText();
}

QString PlayerController::songText() const {
    QString text = title();
    if (const QString g = game(); !g.isEmpty()) text += QStringLiteral(" - ") + g;
    // Loaded all the same, but most likely no music: the user learns why it may be silent.
    if (song_.kind == PlaybackMode::Spc && !song_.hasSpcHeader)
        text += QStringLiteral(" (no SPC header)");
    return text;
}

QString PlayerController::summary() const {
    static const char* const kStates[] = {"Stopped", "Playing", "Paused", "No audio output"};
    QString line = QLatin1String(kStates[int(state_)]);
    if (!engine_.fileLoaded()) return line;
    line += QStringLiteral("  ") + clockText(position());
    std::optional<qint64> end = length();
    if (playMode_ == PlayMode::TagLength) end = songLength();
    if (end) line += QStringLiteral(" / ") + clockText(*end);
    return line + QStringLiteral("  ") + songText();
}

void PlayerController::refreshState() {
    if (seeking()) return; // the music is held for the seek, not paused
    State state = State::Stopped;
    if (engine_.fileLoaded()) {
        const OutputState output = engine_.outputState();
        if (output == OutputState::Unavailable || output == OutputState::Lost)
            state = State::NoOutput;
        else if (engine_.isPlaying())
            state = State::Playing;
        else if (paused_)
            state = State::Paused;
    }
    if (state == state_) return;
    state_ = state;
    emit stateChanged(state);
    emit summaryChanged();
}

void PlayerController::poll() {
    refreshState();
    if (state_ == State::Playing && playMode_ == PlayMode::TagLength &&
        engine_.elapsedFrames() >= songEnd().frames) {
        // The song is over: the queue goes on, and after its last song the player rests.
        if (!hasNext() || !openAt(cursor_ + 1, true)) stop();
        return;
    }
    const qint64 second = position() / kMicroseconds;
    if (second != lastSecond_) {
        lastSecond_ = second;
        emit summaryChanged();
    }
}

} // namespace tonvex
