// SPDX-License-Identifier: MIT
#include "app/player_controller.h"

#include <algorithm>
#include <limits>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <filesystem>
#include <system_error>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>

#include "app/song_text.h"
#include "app/system_paths.h"
#include "media/playlist_file.h"

namespace tonvex {

namespace {

// Keeps the play queue, drives the engine through it and tells the views by signals. Entries carry
// ids that outlast moves and sorts: order_ holds the ids in play order, cursorId_ names the song
// last tried and currentId_ the one loaded, with 0 for none. Songs reach the engine through
// load(), called for opened sets, chosen rows and steps along the order. One timer follows the
// engine and moves on when a song is over; another renders long seeks in slices. Code that changes
// entries_ must rebuild order_ before it emits queueChanged.
constexpr qint64 kMicroseconds = 1000000;

} // namespace

QString itemPath(const MusicItem& item) {
    return item.member.empty()
               ? displayPath(item.path)
               : displayPath(item.path) + QLatin1Char('/') + displayPath(item.member);
}

PlayerController::PlayerController(QObject* parent) : QObject(parent) {
    poll_.setInterval(kPollMilliseconds);
    connect(&poll_, &QTimer::timeout, this, &PlayerController::poll);
    poll_.start();
    // With an interval of 0 the timer fires whenever the event loop has dealt with what was
    // pending, so the slices of a long seek take turns with input and painting.
    seekSlices_.setInterval(0);
    connect(&seekSlices_, &QTimer::timeout, this, &PlayerController::seekSlice);
    // A queue that grows past one song starts ending its songs, and one that shrinks stops.
    connect(this, &PlayerController::queueChanged, this, &PlayerController::applySongEnd);
    // Connected after applySongEnd(), and slots run in that order. This one does nothing while no
    // loops are counted, so it cannot replace the other.
    connect(this, &PlayerController::queueChanged, this, &PlayerController::measureLoops);
    // A new measurement can move the end of the song, so the engine gets the end first and the
    // views are told afterwards.
    connect(&loops_, &LoopStore::measured, this, [this] {
        applySongEnd();
        emit loopsMeasured();
        emit summaryChanged();
    });
}

std::vector<MusicItem> PlayerController::queue() const {
    std::vector<MusicItem> items;
    items.reserve(entries_.size());
    for (const Entry& entry : entries_)
        items.push_back(entry.item);
    return items;
}

// Rows shift as the queue is edited, so they are looked up from the id when needed. 0 stands for
// no song and gives -1 without a search.
int PlayerController::rowOf(uint64_t id) const {
    if (id == 0) return -1;
    for (size_t row = 0; row < entries_.size(); ++row)
        if (entries_[row].id == id) return int(row);
    return -1;
}

int PlayerController::orderPositionOf(uint64_t id) const {
    if (id == 0) return -1;
    const auto found = std::find(order_.begin(), order_.end(), id);
    return found == order_.end() ? -1 : int(found - order_.begin());
}

// -1 also when the loaded song has been removed from the queue, although the engine still holds
// it.
int PlayerController::currentIndex() const {
    return rowOf(currentId_);
}

// loaded_ is a copy of the item, so this still answers after the song's row has gone.
const MusicItem* PlayerController::currentItem() const {
    return loaded_ && engine_.fileLoaded() ? &*loaded_ : nullptr;
}

// With no song tried yet the position is -1, and -1 + 1 = 0 is below the size of a filled order:
// the first song counts as the next.
bool PlayerController::hasNext() const {
    if (entries_.empty()) return false;
    return repeat_ == Repeat::Queue || orderPositionOf(cursorId_) + 1 < int(order_.size());
}

bool PlayerController::hasPrevious() const {
    if (entries_.empty()) return false;
    return repeat_ == Repeat::Queue || orderPositionOf(cursorId_) > 0;
}

// The worker writes items, problems and listed while this thread sits in a nested event loop, so
// none of them may be touched here before the join.
std::vector<MusicItem> PlayerController::expandOffThread(const std::vector<std::string>& inputs,
                                                         std::vector<std::string>& problems,
                                                         std::vector<bool>& listed) {
    // Folders, archives and playlists of any size are read on a thread of their own while the
    // window and the bus are answered; after a second a dialog shows it with a Cancel.
    std::vector<MusicItem> items;
    // Declared before the worker, so that it is destroyed after it: the worker posts to this loop
    // as its last act.
    QEventLoop wait;
    // The nested loop lets the user start another opening meanwhile; entriesOf() turns that one
    // away while this flag is set.
    expanding_ = true;
    std::jthread worker([&](std::stop_token stop) {
        items = expandInputsAndPlaylists(inputs, problems, &listed, stop);
        // Queued, so that the quit is handled inside exec(). A direct call from a worker that
        // finished before exec() began would be lost, and the wait would not end.
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QProgressDialog progress(QStringLiteral("Opening the songs..."), QStringLiteral("Cancel"), 0,
                             0);
    progress.setObjectName(QStringLiteral("opening-progress"));
    progress.setWindowTitle(QStringLiteral("Tonvex"));
    // The dialog would show itself after its own delay. The longest duration and the reset() below
    // prevent that and leave it to showLater.
    progress.setMinimumDuration(std::numeric_limits<int>::max());
    progress.reset();
    // Cancel only asks. The wait goes on until the expansion has noticed the request and returned.
    connect(&progress, &QProgressDialog::canceled, &wait, [&worker] { worker.request_stop(); });
    QTimer showLater;
    showLater.setSingleShot(true);
    connect(&showLater, &QTimer::timeout, &progress, [&progress] { progress.show(); });
    showLater.start(1000);
    wait.exec();
    worker.join();
    expanding_ = false;
    if (worker.get_stop_token().stop_requested()) {
        // Once Cancel was pressed nothing found is used, even if the worker was just done. The
        // message takes the count before the list is cleared.
        problems.push_back("opening was cancelled: " + std::to_string(items.size()) +
                           " songs were found by then");
        items.clear();
        listed.clear();
    }
    return items;
}

// Turns inputs into entries with fresh ids, at most `room` of them, and reports what was left out.
// A nested event loop runs in here, so the queue may differ when this returns; insertInputs()
// checks its row only afterwards for that reason.
std::vector<PlayerController::Entry>
PlayerController::entriesOf(const std::vector<std::string>& inputs, ExtensionRule rule, int room) {
    std::vector<Entry> entries;
    std::vector<std::string> problems;
    if (expanding_) {
        // The one being opened goes on; it can be cancelled.
        for (const std::string& input : inputs)
            emit loadFailed(displayPath(input),
                            QStringLiteral("Other songs are still being opened."));
        return entries;
    }
    std::vector<bool> listed;
    std::vector<MusicItem> items = expandOffThread(inputs, problems, listed);
    // With room for 3 and 5 songs found, the first 3 stay and the message says that 2 were left
    // out. A negative room counts as 0.
    if (items.size() > size_t(std::max(room, 0))) {
        problems.push_back("the queue holds at most " + std::to_string(kMaxQueueSongs) +
                           " songs: " + std::to_string(items.size() - size_t(std::max(room, 0))) +
                           " were left out");
        items.resize(size_t(std::max(room, 0)));
    }
    entries.reserve(items.size());
    // listed runs parallel to items. After the cut above it may be longer, which does not matter
    // as the index stops at the end of items.
    for (size_t i = 0; i < items.size(); ++i)
        // A playlist's lines name files, not arguments.
        entries.push_back(Entry{
            std::move(items[i]), listed[i] ? ExtensionRule::LastDotOfName : rule, {}, nextId_++});
    if (!problems.empty()) {
        QStringList decoded;
        for (const std::string& problem : problems)
            decoded << displayPath(problem);
        emit inputsLeftOut(decoded);
    }
    // Only for inputs that gave neither a song nor a reason; where there were problems, the signal
    // above has told them.
    if (entries.empty() && problems.empty() && !expanding_)
        for (const std::string& input : inputs)
            emit loadFailed(displayPath(input), QStringLiteral("No music files in it."));
    return entries;
}

// Brings order_ in line with entries_ after any change to the rows. Without shuffle it is simply
// the ids from top to bottom.
void PlayerController::rebuildOrder() {
    if (!shuffle_) {
        order_.clear();
        for (const Entry& entry : entries_)
            order_.push_back(entry.id);
        return;
    }
    // Kept: the order of the songs still there. New songs go at random places after the one
    // last tried, so that they all come before the round ends: a shuffle of them, dealt at
    // random among the rest of the round. One pass, for a queue of any size.
    std::unordered_set<uint64_t> present;
    for (const Entry& entry : entries_)
        present.insert(entry.id);
    std::vector<uint64_t> kept;
    std::unordered_set<uint64_t> ordered;
    for (uint64_t id : order_)
        if (present.count(id)) {
            kept.push_back(id);
            ordered.insert(id);
        }
    std::vector<uint64_t> added;
    for (const Entry& entry : entries_)
        if (!ordered.count(entry.id)) added.push_back(entry.id);
    std::shuffle(added.begin(), added.end(), random_);
    const auto after = std::find(kept.begin(), kept.end(), cursorId_);
    // The number of kept songs up to and including the one last tried; these stay in front
    // untouched. If none was tried, or it has gone, this is 0 and new songs can land anywhere.
    const size_t first = after == kept.end() ? 0 : size_t(after - kept.begin()) + 1;
    std::vector<uint64_t> order(kept.begin(), kept.begin() + std::ptrdiff_t(first));
    size_t rest = first, deal = 0;
    while (rest < kept.size() || deal < added.size()) {
        const size_t left = kept.size() - rest, coming = added.size() - deal;
        // Takes a new song with the chance coming / (left + coming): with 3 kept and 1 new, one
        // draw in four. With no new song left the draw is at least 1 and never takes one; with no
        // kept song left it always does. So neither list is read past its end.
        const bool takeAdded =
            std::uniform_int_distribution<size_t>(1, left + coming)(random_) <= coming;
        order.push_back(takeAdded ? added[deal++] : kept[rest++]);
    }
    order_ = std::move(order);
}

// Replaces the queue with the songs of `inputs` and loads the first that can be loaded, in play
// order. The old queue is set aside until one has loaded.
bool PlayerController::openInputs(const std::vector<std::string>& inputs, ExtensionRule rule,
                                  bool openOutput, bool play) {
    // Here entriesOf() only reports that another opening is under way and returns nothing, so the
    // result is false and queueReplacing is not emitted.
    if (expanding_) return !entriesOf(inputs, rule, 0).empty();
    // Emitted while the old queue is still in place, and also when the opening then fails, so it
    // is no proof that the queue changed.
    emit queueReplacing();
    std::vector<Entry> entries = entriesOf(inputs, rule, kMaxQueueSongs);
    if (entries.empty()) return false;
    // A set of which nothing loads changes nothing: the old queue and its music stay.
    std::vector<Entry> oldEntries = std::exchange(entries_, std::move(entries));
    // With the old order and cursor cleared, rebuildOrder() sees every song as new and, when
    // shuffling, mixes them all freely.
    std::vector<uint64_t> oldOrder = std::exchange(order_, {});
    const uint64_t oldCurrent = std::exchange(currentId_, 0);
    const uint64_t oldCursor = std::exchange(cursorId_, 0);
    rebuildOrder();
    // Holds back rowChanged while the songs are tried: the views have not heard of the new rows
    // before queueChanged.
    replacing_ = true;
    // Finds the row of an id at once; rowOf() would scan the queue again for every song that
    // fails.
    std::unordered_map<uint64_t, int> rows;
    for (int row = 0; row < queueSize(); ++row)
        rows[entries_[size_t(row)].id] = row;
    // Walks a copy, because load() emits signals and a slot that edits the queue would change
    // order_ under the loop.
    for (const uint64_t id : std::vector<uint64_t>(order_)) {
        if (load(rows.at(id), openOutput, play)) {
            replacing_ = false;
            emit queueChanged();
            return true;
        }
    }
    // A failed load() moves the cursor but leaves currentId_, loaded_ and song_ alone, so these
    // four values bring the old queue back. The rows are as the views know them, hence no
    // queueChanged.
    replacing_ = false;
    entries_ = std::move(oldEntries);
    order_ = std::move(oldOrder);
    currentId_ = oldCurrent;
    cursorId_ = oldCursor;
    return false;
}

// Puts the songs before `row`, or at the end when `row` is out of range, and returns the rows they
// took.
std::vector<int> PlayerController::insertInputs(const std::vector<std::string>& inputs, int row) {
    std::vector<Entry> entries =
        entriesOf(inputs, ExtensionRule::LastDotOfName, kMaxQueueSongs - queueSize());
    if (entries.empty()) return {};
    if (row < 0 || row > queueSize()) row = queueSize();
    std::vector<int> rows;
    for (int i = 0; i < int(entries.size()); ++i)
        rows.push_back(row + i);
    entries_.insert(entries_.begin() + row, std::make_move_iterator(entries.begin()),
                    std::make_move_iterator(entries.end()));
    rebuildOrder();
    emit queueChanged();
    // With nothing loaded, the first new song that loads becomes the current one and the rest are
    // not tried. This follows queueChanged because load() emits rowChanged for rows the views must
    // know by then.
    if (!engine_.fileLoaded())
        for (int added : rows)
            if (openAt(added)) break;
    return rows;
}

// Takes rows in any order; duplicates and rows outside the queue are dropped first. The ids are
// collected before anything is erased, while the row numbers still hold.
void PlayerController::removeRows(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [this](int row) { return row < 0 || row >= queueSize(); }),
               rows.end());
    if (rows.empty()) return;
    // Sets and one pass, so that Ctrl+A and Delete on a queue of any size take no time.
    std::unordered_set<uint64_t> gone;
    for (int row : rows)
        gone.insert(entries_[size_t(row)].id);
    const auto isGone = [&gone](uint64_t id) { return gone.count(id) > 0; };
    // Next goes on from the song before the one last tried, in play order.
    if (isGone(cursorId_)) {
        // In the order A B C D with the cursor on C, removing B and C puts the cursor on A, and
        // the next song is D. With nothing left before it the cursor becomes 0 and the next song
        // is the first that remains.
        uint64_t before = 0;
        for (int pos = orderPositionOf(cursorId_) - 1; pos >= 0 && before == 0; --pos)
            if (!isGone(order_[size_t(pos)])) before = order_[size_t(pos)];
        cursorId_ = before;
    }
    // The engine is not told to stop: the song stays loaded without a row, and loaded_ still names
    // it.
    if (isGone(currentId_)) currentId_ = 0;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&isGone](const Entry& entry) { return isGone(entry.id); }),
                   entries_.end());
    rebuildOrder();
    emit queueChanged();
    publishPlace();
}

// `row` is a gap in the old numbering, before which the rows are to go. In A B C D E, moving rows
// 0 and 1 to 4 leaves C and D ahead of the gap, so place is 2, the queue becomes C D A B E and the
// result is 2, 3.
std::vector<int> PlayerController::moveRows(std::vector<int> rows, int row) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [this](int r) { return r < 0 || r >= queueSize(); }),
               rows.end());
    if (rows.empty()) return {};
    row = std::clamp(row, 0, queueSize());
    std::vector<Entry> moving, staying;
    int place = 0; // where the moving rows go among those that stay
    for (int r = 0; r < queueSize(); ++r) {
        // Needs the rows sorted, as they are since the top of the method.
        const bool moves = std::binary_search(rows.begin(), rows.end(), r);
        if (!moves && r < row) ++place;
        (moves ? moving : staying).push_back(std::move(entries_[size_t(r)]));
    }
    std::vector<int> moved;
    for (int i = 0; i < int(moving.size()); ++i)
        moved.push_back(place + i);
    staying.insert(staying.begin() + place, std::make_move_iterator(moving.begin()),
                   std::make_move_iterator(moving.end()));
    entries_ = std::move(staying);
    rebuildOrder();
    emit queueChanged();
    publishPlace();
    return moved;
}

void PlayerController::sortQueue(
    const std::function<bool(const MusicItem&, const MusicItem&)>& less) {
    // Stable, so songs that compare equal keep their order and sorting by one key after another
    // works. The cursor and the current song are ids and follow their songs.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [&less](const Entry& a, const Entry& b) { return less(a.item, b.item); });
    rebuildOrder();
    emit queueChanged();
    publishPlace();
}

// Rebuilds the queue from a list without looking at the files; only the song at `index` is loaded.
// Items beyond the limit are dropped, and an index that falls among them loads nothing.
void PlayerController::restoreQueue(const std::vector<MusicItem>& items, int index,
                                    qint64 position) {
    emit queueReplacing();
    entries_.clear();
    for (const MusicItem& item : items) {
        if (queueSize() == kMaxQueueSongs) break;
        entries_.push_back(Entry{item, ExtensionRule::LastDotOfName, {}, nextId_++});
    }
    currentId_ = cursorId_ = 0;
    rebuildOrder();
    emit queueChanged();
    // As File > Open leaves a song: the output open, waiting at its place for ">".
    if (index < 0 || index >= queueSize() || !load(index, true, false)) return;
    if (position > 0) seek(position);
    // Set after load(), which clears it. If the seek above runs in slices, refreshState() holds
    // back and the paused state shows when the last slice is done.
    paused_ = true;
    refreshState();
    emit summaryChanged();
}

bool PlayerController::openAt(int row, bool play) {
    if (row < 0 || row >= queueSize()) return false;
    return load(row, true, play || engine_.isPlaying());
}

// Goes from the song last tried, not the one loaded, so that songs which fail are passed over
// instead of being tried again. At most one full round is made, which ends the loop under
// Repeat::Queue when nothing loads.
bool PlayerController::walk(int step, bool play) {
    const int count = int(order_.size());
    if (count == 0) return false;
    int position = orderPositionOf(cursorId_);
    // Nothing tried yet: forwards, -1 + 1 gives the first song by itself. Backwards the walk has
    // to start from count, so that the first step lands on the last song.
    if (position < 0 && step < 0) {
        if (repeat_ != Repeat::Queue) return false;
        position = count;
    }
    // Settled before the first load, so that music that was playing goes on in whichever song
    // loads in the end.
    play = play || engine_.isPlaying();
    for (int tried = 0; tried < count; ++tried) {
        position += step;
        if (position < 0 || position >= count) {
            if (repeat_ != Repeat::Queue) return false;
            // In a queue of 5, -1 becomes 4 and 5 becomes 0.
            position = (position + count) % count;
        }
        if (load(rowOf(order_[size_t(position)]), true, play)) return true;
    }
    return false;
}

bool PlayerController::next() {
    return walk(+1, false);
}

bool PlayerController::previous() {
    return walk(-1, false);
}

// An empty `failure` clears the mark. An unchanged one emits nothing, so a song loaded again does
// not redraw its row for this.
void PlayerController::markRow(int row, const QString& failure) {
    if (entries_[size_t(row)].failure == failure) return;
    entries_[size_t(row)].failure = failure;
    if (!replacing_) emit rowChanged(row);
}

void PlayerController::publishPlace() {
    // Next and Previous may have come or gone with the rows.
    emit summaryChanged();
}

// Loads the song of a valid row into the engine; callers check the row. On failure the row is
// marked with the reason and the method returns before the current song's data is touched.
bool PlayerController::load(int row, bool openOutput, bool play) {
    Entry& entry = entries_[size_t(row)];
    // Moved before the attempt, so that a song that fails counts as tried and Next goes past it.
    cursorId_ = entry.id;
    std::string error;
    LoadedSong song;
    if (!loadMusicItem(engine_, entry.item, entry.rule, song, error, tagEncoding_)) {
        QString reason = QString::fromStdString(error);
        if (reason.isEmpty()) reason = QStringLiteral("It cannot be loaded.");
        markRow(row, reason);
        emit loadFailed(itemPath(entry.item), reason);
        refreshState();
        return false;
    }
    // Only once the new song is in: a failed load leaves a long seek in the old song running.
    abandonSeek();
    markRow(row, QString());
    // Read before currentId_ changes, since both the row left and the row entered need redrawing.
    // -1 if the old song has no row.
    const int oldRow = currentIndex();
    currentId_ = entry.id;
    loaded_ = entry.item;
    paused_ = false;
    // Must precede the two calls below, which work out the song's end from it.
    song_ = std::move(song);
    measureLoops();
    // measureLoops() passes the end on only when loops are counted; this call covers the other
    // case, before the music starts.
    applySongEnd();
    if (openOutput) engine_.openOutput();
    if (openOutput && play) engine_.play();
    if (!replacing_ && oldRow >= 0) emit rowChanged(oldRow);
    if (!replacing_) emit rowChanged(row);
    emit currentChanged();
    emit seeked(0);
    refreshState();
    emit summaryChanged();
    return true;
}

void PlayerController::play() {
    // During a long seek the engine is held, so only the wish to play is noted; seekSlice() acts
    // on it at the end.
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
        // Reads resumeAfterSeek_ before it is cleared: music that was to go on becomes paused,
        // while a song that was stopped before the seek stays stopped.
        paused_ = resumeAfterSeek_ || paused_;
        resumeAfterSeek_ = false;
        return;
    }
    if (engine_.isPlaying()) paused_ = true;
    engine_.pause();
    refreshState();
}

void PlayerController::playPause() {
    // During a long seek isPlaying() is false whatever the user wants, so the noted wish decides.
    if (seeking() ? resumeAfterSeek_ : engine_.isPlaying())
        pause();
    else
        play();
}

void PlayerController::stop() {
    // The seek has to end first, because refreshState() does nothing while one runs.
    abandonSeek();
    engine_.stop();
    paused_ = false;
    refreshState();
    emit seeked(0);
    emit summaryChanged();
}

void PlayerController::rewind() {
    // Kept before abandonSeek() clears it. The seek had paused the engine, so music that was to go
    // on is started again here.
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

// Microseconds of music: 48000 frames at 32000 Hz give 1500000.
qint64 PlayerController::position() const {
    const uint32_t rate = engine_.outputFormat().sampleRate;
    if (!engine_.fileLoaded() || rate == 0) return 0;
    return qint64(engine_.elapsedFrames() * kMicroseconds / rate);
}

// The tag's play time with its fade, a missing fade counting as 0. Without a play time there is no
// length, even if the tag has a fade.
std::optional<qint64> PlayerController::length() const {
    if (!engine_.fileLoaded() || !song_.tag.playLength) return std::nullopt;
    const uint64_t ticks = *song_.tag.playLength + song_.tag.fadeLength.value_or(0);
    return qint64(ticks * kMicroseconds / kTagTicksPerSecond);
}

// Empty when nothing is loaded, or when the song goes on for ever and its tag gives no length
// either. Otherwise the song's end as text, with a mark in front when a measured loop stands
// behind it.
QString PlayerController::lengthShown() const {
    if (!engine_.fileLoaded()) return QString();
    const SpcTag* tag = song_.kind == PlaybackMode::Spc ? &song_.tag : nullptr;
    const bool tagged = tag && tag->playLength;
    if (!songsEnd() && !tagged) return QString();
    const SongLength end = songEnd();
    const uint32_t rate = std::max(engine_.outputFormat().sampleRate, 1u);
    const LoopReport* loop =
        currentItem() && lengthLoops_ ? loops_.find(*currentItem(), engine_.soundModel()) : nullptr;
    // A report may exist without a result; such a song is shown as if it had not been measured.
    const bool measured = loop && loop->outcome != LoopReport::Outcome::Unknown;
    const QString text = lengthText(qint64(end.frames * kMicroseconds / rate),
                                    qint64((end.frames - end.fadeStart) * kMicroseconds / rate),
                                    !tagged && !measured);
    return measured ? QString::fromUtf16(kMeasuredMark) + text : text;
}

// The reverse of position(), with negative times taken as 0. Both round down, so a round trip can
// lose a frame: frame 1 at 32000 Hz is 31 microseconds, which gives frame 0.
uint64_t PlayerController::framesOf(qint64 position) const {
    return uint64_t(std::max<qint64>(position, 0)) * engine_.outputFormat().sampleRate /
           kMicroseconds;
}

// Only songs of the Spc kind hand over their tag, and the loop report is null while there is none
// for this song and sound model.
SongLength PlayerController::songEnd() const {
    const SpcTag* tag = song_.kind == PlaybackMode::Spc ? &song_.tag : nullptr;
    const MusicItem* item = currentItem();
    const LoopReport* loop = item ? loops_.find(*item, engine_.soundModel()) : nullptr;
    return tonvex::songLength(tag, engine_.outputFormat().sampleRate, std::nullopt, loop,
                              lengthLoops_);
}

void PlayerController::setLengthLoops(int loops) {
    loops = std::clamp(loops, 0, kMaxLengthLoops);
    if (loops == lengthLoops_) return;
    lengthLoops_ = loops;
    measureLoops();
    // Needed although measureLoops() does the same: with 0 loops that method returns at once, and
    // the engine would keep the old end.
    applySongEnd();
    emit lengthLoopsChanged(loops);
    emit summaryChanged();
}

void PlayerController::measureLoops() {
    if (!lengthLoops_) return;
    // The song loaded first, then the queue in its order.
    std::vector<MusicItem> items;
    // The loaded song is added on its own because it may have left the queue. While it still has a
    // row it stands in the list twice.
    if (const MusicItem* item = currentItem()) items.push_back(*item);
    for (const Entry& entry : entries_)
        items.push_back(entry.item);
    loops_.request(items, engine_.soundModel());
    applySongEnd();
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
    // A running seek has paused the engine, so whether music is to go on comes from the seek being
    // replaced. Asking the engine would leave the song silent after two quick seeks.
    const bool resume = wasSeeking ? resumeAfterSeek_ : engine_.isPlaying();
    abandonSeek();
    const uint64_t rate = engine_.outputFormat().sampleRate;
    const uint64_t target = std::min(framesOf(position), Engine::kSeekLimitSeconds * rate);
    // Stopped, the engine says where the seek renders from: a checkpoint, the start or here.
    if (resume) engine_.pause();
    // Held to the target, since the unsigned subtraction below would wrap around if the start lay
    // beyond it.
    const uint64_t from = std::min(engine_.seekStartFrame(target), target);
    // At 32000 Hz this means up to 320000 frames. Longer ways go to the start frame now and leave
    // the rest to seekSlice().
    if (target - from <= kSeekAtOnceSeconds * rate) {
        engine_.seekTo(target);
        if (resume) engine_.play();
        emit seeked(this->position());
        emit summaryChanged();
        return;
    }
    engine_.seekTo(from);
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
    // The clock is read only between steps, so a slice can run over by the length of one step.
    while (seekReached_ < seekTarget_ && clock.elapsed() < kSeekSliceMilliseconds) {
        // Adding the rate goes one second further; the last step is cut to end on the target
        // exactly.
        seekReached_ = std::min(seekTarget_, seekReached_ + rate);
        engine_.seekTo(seekReached_);
    }
    if (seekReached_ < seekTarget_) {
        // From 320000 to 1600000 with 640000 reached, this is 320000 * 100 / 1280000 = 25 percent.
        // The divisor is not 0, because only seeks of more than ten seconds come here.
        const uint64_t done = seekReached_ - seekFrom_, all = seekTarget_ - seekFrom_;
        emit seekProgress(qint64(seekTarget_ * kMicroseconds / rate), int(done * 100 / all));
        emit summaryChanged();
        return;
    }
    // Taken before abandonSeek() clears it. That call must in turn come before refreshState(),
    // which ignores everything while a seek runs.
    const bool resume = resumeAfterSeek_;
    abandonSeek();
    if (resume) engine_.play();
    refreshState();
    emit seeked(position());
    emit summaryChanged();
}

// Ends the seek where it stands and does not start the music again; callers that want it to go on
// read resumeAfterSeek_ first.
void PlayerController::abandonSeek() {
    seekSlices_.stop();
    seekTarget_ = 0;
    resumeAfterSeek_ = false;
}

void PlayerController::seekBy(qint64 offset) {
    seek(std::max<qint64>(position() + offset, 0));
}

bool PlayerController::songsEnd() const {
    if (playMode_ == PlayMode::TagLength) return true;
    // "Loop for ever" loops a lone song; a queue of several would never get past its first.
    return entries_.size() > 1 && repeat_ != Repeat::One;
}

// To be called after every change to what songsEnd() or songEnd() reads: the mode, the repeat, the
// tag, the loops, the number of songs. Without an end the engine gets an empty value.
void PlayerController::applySongEnd() {
    engine_.setSongEnd(songsEnd() ? std::optional(songEnd()) : std::nullopt);
}

void PlayerController::setRepeat(Repeat repeat) {
    if (repeat == repeat_) return;
    repeat_ = repeat;
    // Going to or from Repeat::One can change whether songs end at all.
    applySongEnd();
    emit repeatChanged(repeat);
    emit summaryChanged();
}

void PlayerController::setShuffle(bool shuffle) {
    if (shuffle == shuffle_) return;
    shuffle_ = shuffle;
    order_.clear();
    if (shuffle_) {
        for (const Entry& entry : entries_)
            order_.push_back(entry.id);
        std::shuffle(order_.begin(), order_.end(), random_);
        // The song loaded starts the new round.
        const auto first = std::find(order_.begin(), order_.end(), cursorId_);
        // Brings that song to the front and moves those before it back by one: with C chosen, A B
        // C D becomes C A B D. All other songs then still lie ahead in the round.
        if (first != order_.end()) std::rotate(order_.begin(), first, first + 1);
    } else {
        // Back to the order of the rows. The cursor stays on its song, so Next goes to the row
        // below it.
        rebuildOrder();
    }
    emit shuffleChanged(shuffle);
}

void PlayerController::setPlayMode(PlayMode mode) {
    if (mode == playMode_) return;
    playMode_ = mode;
    applySongEnd();
    emit playModeChanged(mode);
    emit summaryChanged();
}

void PlayerController::setTagEncoding(TagEncoding encoding) {
    if (encoding == tagEncoding_) return;
    tagEncoding_ = encoding;
    rereadTag();
    emit tagEncodingChanged(encoding);
}

// If the file can no longer be read, the old texts stay and only the summary is announced. A new
// tag can bring another length, so the end is set again before the views are told.
void PlayerController::rereadTag() {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::string error;
    // The song plays on; only its tag is read again, from the file.
    if (engine_.fileLoaded() && loaded_ && song_.kind == PlaybackMode::Spc &&
        readMusicItem(MusicItem{loaded_->path, loaded_->member}, bytes, error)) {
        describeSpcBytes(*bytes, song_, tagEncoding_);
        applySongEnd();
        emit currentChanged();
        emit tagRead(*loaded_);
    }
    emit summaryChanged();
}

uint8_t PlayerController::mutedVoices() const {
    return engine_.mutedVoices();
}

void PlayerController::setVoiceMuted(int voice, bool muted) {
    if (voice < 0 || voice > 7) return;
    // One bit for each voice, with voice 0 lowest: muting voice 3 sets 0x08 and leaves the others
    // as they are.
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
    // A song that goes on for ever still needs a length: the tag's if it has one, otherwise the
    // end worked out below. The rate is kept at 1 or more so that the division holds.
    if (!songsEnd())
        if (const std::optional<qint64> tagged = length()) return *tagged;
    return qint64(songEnd().frames * kMicroseconds /
                  std::max(engine_.outputFormat().sampleRate, 1u));
}

QString PlayerController::outputFailure() const {
    return state_ == State::NoOutput ? QString::fromStdString(engine_.outputFailure()) : QString();
}

// The cube makes the steps sound more even to the ear than a straight line would: 50 percent gives
// 0.125, about 18 dB down, and 100 gives 1.
double volumeGain(int percent) {
    const double fraction = std::clamp(percent, 0, 100) / 100.0;
    return fraction * fraction * fraction;
}

void PlayerController::setVolume(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent == volume_) return;
    volume_ = percent;
    // While muted the gain stays 0 and only the number moves, so unmuting brings back the volume
    // set last.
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
    // The table is indexed by the state, so its entries must stand in the order of the State
    // values; the same holds for the words in summary().
    QString line = QString::fromUtf16(kSymbols[int(state_)]);
    if (!engine_.fileLoaded()) return line;
    line += QLatin1Char(' ') + clockText(position());
    if (const QString end = lengthShown(); !end.isEmpty()) line += QStringLiteral(" / ") + end;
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
    if (const QString end = lengthShown(); !end.isEmpty()) line += QStringLiteral(" / ") + end;
    return line + QStringLiteral("  ") + songText();
}

// Derives the state from the engine. A missing output outranks everything else, and paused_ counts
// only when the engine is not playing, which is what tells Paused from Stopped. Signals go out
// only on a change, so this can be called freely.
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
    // Uses the state just refreshed and the same end that applySongEnd() hands to the engine. The
    // next song is asked to play outright, so it starts even if the engine no longer reports
    // playing.
    if (state_ == State::Playing && songsEnd() && engine_.elapsedFrames() >= songEnd().frames) {
        // The song is over: the queue goes on (or the song again), and at its end the player
        // rests.
        if (repeat_ == Repeat::One)
            rewind();
        else if (!walk(+1, true))
            stop();
        return;
    }
    const qint64 second = position() / kMicroseconds;
    // The timer fires more often than the clock shown changes, so the summary goes out only when
    // the whole second differs, backwards jumps included.
    if (second != lastSecond_) {
        lastSecond_ = second;
        emit summaryChanged();
    }
}

} // namespace tonvex
