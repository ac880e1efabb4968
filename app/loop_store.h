// SPDX-License-Identifier: MIT
// What the loop finder measured of each song, kept in the user's cache folder by the file's
// content and the sound model, so that a song is measured once. Songs are measured one at a
// time on a worker thread with an engine of its own.
#pragma once

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

#include <QFutureWatcher>
#include <QObject>

#include "media/loops/loop_finder.h"
#include "media/music_set.h"

namespace tonvex {

class LoopStore : public QObject {
    Q_OBJECT

  public:
    explicit LoopStore(QObject* parent = nullptr);
    // Stops the measurement running and waits for it.
    ~LoopStore() override;

    // What was found of `item` under `model`, or none while it is not known yet.
    const LoopReport* find(const MusicItem& item, SoundModel model) const;
    // Measures those of `items` not known yet, the first first, in the background (the cache
    // answers at once for a song measured before); measured follows each song.
    void request(const std::vector<MusicItem>& items, SoundModel model);

    // The cache file of a song's bytes under `model`: loops/<SHA-256>-<model>.json in the
    // cache folder.
    static QString cacheFile(const QByteArray& sha256, SoundModel model);

  signals:
    void measured();

  private:
    using Key = std::tuple<std::string, std::string, SoundModel>;
    struct Job {
        MusicItem item;
        SoundModel model;
    };
    void startNext();

    std::map<Key, LoopReport> known_;
    std::vector<Job> waiting_; // taken from the back
    std::stop_source stop_;
    QFutureWatcher<std::pair<Key, LoopReport>> running_;
};

} // namespace tonvex
