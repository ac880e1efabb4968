// SPDX-License-Identifier: MIT
#include "app/song_info.h"

#include <algorithm>
#include <optional>

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include "app/song_text.h"
#include "app/system_paths.h"
#include "media/song_length.h"
#include "media/spc_tag.h"

namespace tonvex {

namespace {

// Small enough that quitting waits for no more than a moment.
constexpr size_t kBatchSize = 32;
// Any rate gives the same seconds; this one keeps the tag's 1/64000 s exact.
constexpr uint32_t kLengthRate = 64000;

// What the first bytes say of the kind of file.
bool lacksSpcHeader(const MusicItem& item, const QByteArray& start) {
    static const QByteArray kSpcHeader = QByteArrayLiteral("SNES-SPC700 Sound File Data");
    static const QByteArray kStreamMagic = QByteArrayLiteral("DSPS");
    const std::string name = item.name();
    // The name must be longer than the extension, so a file called just ".dst" does not count;
    // case does not matter.
    const bool streamName =
        name.size() > 4 &&
        QByteArray::fromStdString(name.substr(name.size() - 4)).toLower() == ".dst";
    return !start.startsWith(kSpcHeader) && !start.startsWith(kStreamMagic) && !streamName;
}

} // namespace

SongInfo readSongInfo(const MusicItem& item, TagEncoding encoding) {
    // Enough for the longer of the two markers, which has 27 characters.
    constexpr qint64 kHeaderBytes = 33;
    SpcTag tag;
    SongInfo info;
    // A plain file on disk is not loaded whole. A member of a set, or an item that carries its
    // bytes, goes through readMusicItem(). If reading fails, `tag` stays empty, and the name and
    // the untagged length are shown.
    if (item.member.empty() && !item.bytes) {
        info.readable = readSpcTag(item.path, tag, encoding); // the tag's part of the file only
        QFile file(QFile::decodeName(QByteArray::fromStdString(item.path)));
        if (info.readable && file.open(QIODevice::ReadOnly))
            info.noSpcHeader = lacksSpcHeader(item, file.read(kHeaderBytes));
    } else {
        std::shared_ptr<const std::vector<uint8_t>> bytes;
        std::string error;
        info.readable = readMusicItem(item, bytes, error);
        if (info.readable) {
            tag = parseSpcTag(bytes->data(), bytes->size(), encoding);
            info.noSpcHeader = lacksSpcHeader(
                item, QByteArray(reinterpret_cast<const char*>(bytes->data()),
                                 qsizetype(std::min<size_t>(bytes->size(), kHeaderBytes))));
        }
    }
    info.title = tagText(tag.song);
    if (info.title.isEmpty()) info.title = displayPath(item.name());
    info.game = tagText(tag.game);
    info.artist = tagText(tag.artist);
    const SongLength length = songLength(&tag, kLengthRate, std::nullopt);
    // Multiplied before dividing, to keep fractions of a second: 11520000 frames at 64000 are
    // 180000000 microseconds.
    info.length = qint64(length.frames * 1000000 / kLengthRate);
    info.fade = qint64((length.frames - length.fadeStart) * 1000000 / kLengthRate);
    info.lengthGuessed = !tag.playLength;
    return info;
}

SongInfoCache::SongInfoCache(QObject* parent) : QObject(parent) {
    // Runs in the thread of this object, so known_ needs no lock. Songs read by an encoding since
    // changed are dropped, and the next batch starts from here until nothing waits.
    connect(&batch_, &QFutureWatcher<Batch>::finished, this, [this] {
        const auto& [encoding, songs] = batch_.result();
        if (encoding == encoding_)
            for (auto& [item, info] : songs)
                known_[{item.path, item.member}] = info;
        emit infoReady();
        startBatch();
    });
}

SongInfoCache::~SongInfoCache() {
    batch_.waitForFinished();
}

// The pointer survives other songs being added, as map entries do not move, but not forget() or
// setTagEncoding().
const SongInfo* SongInfoCache::find(const MusicItem& item) const {
    const auto found = known_.find({item.path, item.member});
    return found == known_.end() ? nullptr : &found->second;
}

// Replaces the earlier wishes instead of adding to them. A batch under way still finishes, and its
// handler then takes up the new list.
void SongInfoCache::request(const std::vector<MusicItem>& items) {
    waiting_.clear();
    for (const MusicItem& item : items)
        if (!find(item)) waiting_.push_back(item);
    std::reverse(waiting_.begin(), waiting_.end()); // taken from the back: the first first
    if (!batch_.isRunning()) startBatch();
}

// Reads in the calling thread, which waits for the file. If the song is also waiting for a batch,
// startBatch() finds it known and skips it.
const SongInfo& SongInfoCache::get(const MusicItem& item) {
    if (const SongInfo* info = find(item)) return *info;
    return known_[{item.path, item.member}] = readSongInfo(item, encoding_);
}

void SongInfoCache::setTagEncoding(TagEncoding encoding) {
    if (encoding == encoding_) return;
    // A batch still reading by the old encoding is not stopped; the finished handler compares
    // against this value and discards it.
    encoding_ = encoding;
    known_.clear();
}

void SongInfoCache::startBatch() {
    std::vector<MusicItem> items;
    while (!waiting_.empty() && items.size() < kBatchSize) {
        // Looked up again because the song may have become known since request(), through get() or
        // the batch before.
        if (!find(waiting_.back())) items.push_back(waiting_.back());
        waiting_.pop_back();
    }
    if (items.empty()) return;
    // The task works on its own copies of the songs and the encoding and touches no member, so the
    // cache may change meanwhile.
    batch_.setFuture(QtConcurrent::run([items = std::move(items), encoding = encoding_] {
        Batch batch{encoding, {}};
        for (const MusicItem& item : items)
            batch.second.emplace_back(item, readSongInfo(item, encoding));
        return batch;
    }));
}

} // namespace tonvex
