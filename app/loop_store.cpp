// SPDX-License-Identifier: MIT
#include "app/loop_store.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include "engine/engine.h"

namespace tonvex {

namespace {

// A cache file larger than this is no file of ours.
constexpr qint64 kMaxCacheFileBytes = 4096;

// These words are the format of the cache files. readCache accepts just these three, so a change
// here needs the same change there.
const char* outcomeName(LoopReport::Outcome outcome) {
    switch (outcome) {
    case LoopReport::Outcome::Loops: return "loops";
    case LoopReport::Outcome::Ends: return "ends";
    case LoopReport::Outcome::Unknown: break;
    }
    return "unknown";
}

// Gives nothing for a file that is missing, too large, not JSON or out of range. The caller then
// measures the song as if there were no cache, and a completed search writes the file anew.
std::optional<LoopReport> readCache(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxCacheFileBytes) return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    const QString outcome = o.value(QStringLiteral("outcome")).toString();
    LoopReport r;
    if (outcome == QLatin1String("loops"))
        r.outcome = LoopReport::Outcome::Loops;
    else if (outcome == QLatin1String("ends"))
        r.outcome = LoopReport::Outcome::Ends;
    else if (outcome != QLatin1String("unknown"))
        return std::nullopt;
    // A missing or non-numeric field reads as -1 and fails the range check, so all four numbers
    // must be present, whatever the outcome.
    const auto number = [&o](const char* key) {
        const double v = o.value(QLatin1String(key)).toDouble(-1);
        return v >= 0 && v <= kLoopSearchSeconds ? std::optional(v) : std::nullopt;
    };
    const auto intro = number("intro_s"), length = number("length_s"), ends = number("ends_s"),
               confidence = number("confidence");
    // Confidence has passed the range meant for seconds and is held to 0..1 here.
    if (!intro || !length || !ends || !confidence || *confidence > 1) return std::nullopt;
    // A loop needs a length above zero; the other outcomes may store 0.
    if (r.outcome == LoopReport::Outcome::Loops && *length <= 0) return std::nullopt;
    r.introSeconds = *intro;
    r.lengthSeconds = *length;
    r.endsSeconds = *ends;
    r.confidence = *confidence;
    // The reason may be missing, which leaves it empty; a long one is cut to 200 characters.
    r.reason = o.value(QStringLiteral("reason")).toString().left(200).toStdString();
    return r;
}

// Failures are silent and cost only a new measurement next time.
void writeCache(const QString& path, const LoopReport& r) {
    QDir().mkpath(QFileInfo(path).path());
    const QJsonObject o{{QStringLiteral("outcome"), QLatin1String(outcomeName(r.outcome))},
                        {QStringLiteral("intro_s"), r.introSeconds},
                        {QStringLiteral("length_s"), r.lengthSeconds},
                        {QStringLiteral("ends_s"), r.endsSeconds},
                        {QStringLiteral("confidence"), r.confidence},
                        {QStringLiteral("reason"), QString::fromStdString(r.reason)}};
    // Written whole under another name and then renamed: a reader never sees half of it.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

// On the worker thread.
LoopReport measure(const MusicItem& item, SoundModel model, std::stop_token stop) {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::string error;
    // Without the bytes there is no hash to name a cache file by, so this report is not written to
    // disk. The store still keeps it in memory, and the song is not tried again while the store
    // lives.
    if (!readMusicItem(item, bytes, error)) {
        LoopReport r;
        r.reason = "unreadable";
        return r;
    }
    // The cache goes by content: a renamed or moved file finds its earlier result, and a changed
    // one is measured again.
    const QByteArray hash = QCryptographicHash::hash(
        QByteArrayView(bytes->data(), qsizetype(bytes->size())), QCryptographicHash::Sha256);
    const QString cache = LoopStore::cacheFile(hash, model);
    if (std::optional<LoopReport> known = readCache(cache)) return *known;
    Engine engine;
    engine.setSoundModel(model);
    const std::optional<PlaybackMode> kind =
        engine.openMusicData(*bytes, item.member.empty() ? item.path : item.member);
    if (!kind) {
        LoopReport r;
        r.reason = "no music";
        return r;
    }
    const LoopReport r = findLoop(engine, stop);
    // A search that was asked to stop may have been cut short, so its report is not kept for later
    // runs.
    if (!stop.stop_requested()) writeCache(cache, r);
    return r;
}

} // namespace

LoopStore::LoopStore(QObject* parent) : QObject(parent) {
    // The handler runs in the store's thread, where known_ and waiting_ are used too, so neither
    // needs a lock. The report is stored before measured is emitted, so a slot that calls find
    // gets it.
    connect(&running_, &QFutureWatcher<std::pair<Key, LoopReport>>::finished, this, [this] {
        const auto& [key, report] = running_.result();
        known_[key] = report;
        emit measured();
        startNext();
    });
}

LoopStore::~LoopStore() {
    // The request goes first, as the wait could otherwise last for the whole search. Songs still
    // waiting are dropped.
    stop_.request_stop();
    running_.waitForFinished();
}

QString LoopStore::cacheFile(const QByteArray& sha256, SoundModel model) {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/loops/") + QString::fromLatin1(sha256.toHex()) + QLatin1Char('-') +
           QLatin1String(soundModelName(model)) + QStringLiteral(".json");
}

// The pointer leads into the map, whose entries stay where they are when others are added; it must
// not outlive the store.
const LoopReport* LoopStore::find(const MusicItem& item, SoundModel model) const {
    const auto found = known_.find({item.path, item.member, model});
    return found == known_.end() ? nullptr : &found->second;
}

// Replaces the waiting list rather than adding to it; a song already being measured carries on.
// For A, B, C with B known, the list becomes A, C and is reversed to C, A, so that A is taken from
// the back first.
void LoopStore::request(const std::vector<MusicItem>& items, SoundModel model) {
    waiting_.clear();
    for (const MusicItem& item : items)
        if (!find(item, model)) waiting_.push_back({item, model});
    std::reverse(waiting_.begin(), waiting_.end());
    // If a song is being measured, its finished handler takes up the new list.
    if (!running_.isRunning()) startNext();
}

void LoopStore::startNext() {
    // A song may have become known since it was queued: it was listed twice, or was being measured
    // when the request came.
    while (!waiting_.empty() && find(waiting_.back().item, waiting_.back().model))
        waiting_.pop_back();
    if (waiting_.empty()) return;
    Job job = std::move(waiting_.back());
    waiting_.pop_back();
    // The worker gets its own job and stop token and touches no member of the store. The key
    // travels with the report, so the handler knows which song it belongs to.
    running_.setFuture(QtConcurrent::run([job = std::move(job), stop = stop_.get_token()] {
        Key key{job.item.path, job.item.member, job.model};
        return std::pair(std::move(key), measure(job.item, job.model, stop));
    }));
}

} // namespace tonvex
