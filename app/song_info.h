// SPDX-License-Identifier: MIT
// What the playlist shows of a song before it plays: the tag's title, game and artist and the
// length by the renderer's rule. Read off the interface thread, a few songs at a time, and kept
// per song for the run.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include "media/music_set.h"

namespace tonvex {

struct SongInfo {
    QString title; // the tag's song, else the file's or member's name
    QString game;
    QString artist;
    qint64 length = 0;          // microseconds, play and fade, 180 s without a tag giving one
    qint64 fade = 0;            // microseconds of `length` that fade out
    bool lengthGuessed = false; // no tag gives the length
    bool readable = true;
    // Neither the SPC header text nor a DSP stream: it loads all the same, but is seldom music.
    bool noSpcHeader = false;
};

// Reads `item`'s tag, its text by `encoding`; any thread.
SongInfo readSongInfo(const MusicItem& item, TagEncoding encoding = TagEncoding::Auto);

class SongInfoCache : public QObject {
    Q_OBJECT

  public:
    explicit SongInfoCache(QObject* parent = nullptr);
    // Waits for the songs being read, at most one batch.
    ~SongInfoCache() override;

    // The info of `item`, or null while it is not read yet.
    const SongInfo* find(const MusicItem& item) const;
    // Reads in the background those of `items` not known yet; infoReady follows each batch.
    void request(const std::vector<MusicItem>& items);
    // The info of `item`, read now when it is not known yet.
    const SongInfo& get(const MusicItem& item);
    // Forgets what was read by another encoding; request() reads it again.
    void setTagEncoding(TagEncoding encoding);
    // Forgets what was read of `item`.
    void forget(const MusicItem& item) { known_.erase({item.path, item.member}); }

  signals:
    void infoReady();

  private:
    using Key = std::pair<std::string, std::string>;
    // The songs read, with the encoding they were read by.
    using Batch = std::pair<TagEncoding, std::vector<std::pair<MusicItem, SongInfo>>>;
    void startBatch();

    TagEncoding encoding_ = TagEncoding::Auto;
    std::map<Key, SongInfo> known_;
    std::vector<MusicItem> waiting_;
    QFutureWatcher<Batch> batch_;
};

} // namespace tonvex
