// SPDX-License-Identifier: MIT
#include "tools/song_info.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "media/loops/loop_finder.h"
#include "media/music_set.h"
#include "media/song_length.h"
#include "media/spc_tag.h"
#include "media/tag_date.h"
#include "tools/render.h"
#include "tools/render_song.h"

namespace tonvex {

namespace {

using Json = nlohmann::ordered_json;

// Seconds of a tag length: whole as an integer, else to the millisecond.
Json seconds(uint64_t ticks) {
    // The integer division drops anything below a millisecond before the value becomes a double,
    // so no long fraction is printed. It needs kTagTicksPerSecond to be a multiple of 1000.
    if (ticks % kTagTicksPerSecond == 0) return ticks / kTagTicksPerSecond;
    return static_cast<double>(ticks / (kTagTicksPerSecond / 1000)) / 1000.0;
}

Json tagJson(const SpcTag& tag) {
    // Null tells a song without a tag from one whose fields are empty.
    if (tag.id666 == Id666Layout::None && !tag.hasXid6) return nullptr;
    Json o = Json::object();
    // Null here when the song has only xid6 data.
    o["id666"] = tag.id666 == Id666Layout::Text     ? Json("text")
                 : tag.id666 == Id666Layout::Binary ? Json("binary")
                                                    : Json(nullptr);
    o["xid6"] = tag.hasXid6;
    o["song"] = tag.song;
    o["game"] = tag.game;
    o["artist"] = tag.artist;
    o["dumper"] = tag.dumper;
    o["comment"] = tag.comment;
    // "date" is either a date in ISO form or null, while "date_text" keeps what the tag says, so
    // an unreadable date is not lost.
    const std::optional<std::string> date = isoDate(tag.date);
    o["date"] = date ? Json(*date) : Json(nullptr);
    o["date_text"] = tag.date;
    // A tag without a length reports the default that rendering falls back on, and
    // "length_guessed" marks it.
    o["length_s"] =
        seconds(tag.playLength.value_or(uint64_t{kDefaultRenderSeconds} * kTagTicksPerSecond));
    o["length_guessed"] = !tag.playLength;
    o["fade_ms"] =
        tag.fadeLength ? Json(*tag.fadeLength / (kTagTicksPerSecond / 1000)) : Json(nullptr);
    o["emulator"] = tag.emulator;
    if (!tag.hasXid6) return o;
    // These helpers leave a missing value's key out, unlike the keys above, which are there with
    // null or an empty string. A reader of the JSON must expect both.
    auto text = [&o](const char* key, const std::string& value) {
        if (!value.empty()) o[key] = value;
    };
    auto number = [&o](const char* key, std::optional<uint32_t> value) {
        if (value) o[key] = *value;
    };
    auto length = [&o](const char* key, std::optional<uint64_t> value) {
        if (value) o[key] = seconds(*value);
    };
    text("official_title", tag.officialTitle);
    number("disc", tag.disc);
    text("track", tag.track);
    number("track_number", tag.trackNumber);
    text("publisher", tag.publisher);
    number("copyright_year", tag.copyrightYear);
    length("intro_s", tag.introLength);
    length("loop_s", tag.loopLength);
    length("end_s", tag.endLength);
    number("loop_count", tag.loopCount);
    number("muted_voices", tag.mutedVoices);
    number("amplification", tag.amplification);
    return o;
}

// JSON text is UTF-8 with the C0 controls escaped; the C1 controls and DEL, which JSON allows
// raw, are escaped too, so that printing it cannot drive a terminal.
std::string terminalSafe(const std::string& json) {
    std::string out;
    for (size_t i = 0; i < json.size(); ++i) {
        const auto c = static_cast<unsigned char>(json[i]);
        const auto next = i + 1 < json.size() ? static_cast<unsigned char>(json[i + 1]) : 0;
        char code[8];
        if (c == 0x7F || (c == 0xC2 && next >= 0x80 && next < 0xA0)) {
            std::snprintf(code, sizeof code, "\\u%04x", c == 0x7F ? c : next);
            out += code;
            // The C1 form used up two bytes, so the second is skipped; DEL is one byte.
            i += c == 0x7F ? 0 : 1;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The first five keys are always written, with null for times that do not apply to the outcome;
// "unknown" appears only when there is a reason to give.
Json loopJson(const LoopReport& r) {
    const bool loops = r.outcome == LoopReport::Outcome::Loops;
    const bool ends = r.outcome == LoopReport::Outcome::Ends;
    Json o = Json::object();
    o["loops"] = loops;
    o["intro_s"] = loops ? Json(r.introSeconds) : Json(nullptr);
    o["length_s"] = loops ? Json(r.lengthSeconds) : Json(nullptr);
    o["ends_s"] = ends ? Json(r.endsSeconds) : Json(nullptr);
    o["confidence"] = r.confidence;
    if (r.outcome == LoopReport::Outcome::Unknown) o["unknown"] = r.reason;
    return o;
}

void printJson(const Json& value) {
    // A tag may hold bytes that are not UTF-8, for which dump would throw by default; `replace`
    // puts U+FFFD in their place. It also leaves terminalSafe valid UTF-8 to scan.
    const std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
    std::printf("%s\n", terminalSafe(text).c_str());
}

} // namespace

int printSongInfo(const RenderOptions& o) {
    // The caller must have made sure that there is at least one input.
    const std::string& input = o.inputs[0];
    std::vector<std::string> problems;
    // With --member the item is built directly and the archive is not expanded. Without it, the
    // items tell an archive from a plain file by whether the first has a member name.
    const std::vector<MusicItem> items = o.member.empty()
                                             ? expandMusicInputs({input}, problems)
                                             : std::vector<MusicItem>{MusicItem{input, o.member}};
    if (items.empty()) {
        for (const std::string& problem : problems)
            std::fprintf(stderr, "tonvex-render: %s\n", problem.c_str());
        return kExitFailure;
    }
    Engine engine;
    engine.setSoundModel(o.model); // the model that plays is the one a loop is measured with
    LoadedSong song;
    std::string error;
    // The tag as the player takes it: a DSP stream has none, whatever its bytes at $23.
    if (o.member.empty() && !items[0].member.empty()) {
        // Every member that loads; one that does not goes with the problems, and the status
        // says that not every song could be listed.
        Json list = Json::array();
        // Text lines are printed as each member is done, while JSON is gathered in `list` and
        // printed once at the end.
        for (const MusicItem& item : items) {
            if (!loadForRendering(engine, item, o.format, song, error, o.tagEncoding)) {
                problems.push_back(item.label() + ": " + error);
                continue;
            }
            Json member = {{"name", item.member},
                           {"tag", tagJson(song.kind == PlaybackMode::Spc ? song.tag : SpcTag{})}};
            // Measures the song just loaded, so it has to come before the engine loads the next
            // member.
            const std::optional<LoopReport> loop =
                o.detectLoop ? std::optional(findLoop(engine)) : std::nullopt;
            if (loop) member["loop"] = loopJson(*loop);
            list.push_back(std::move(member));
            if (!o.json) std::printf("member: %s\n", item.member.c_str());
            if (!o.json && loop) std::printf("loop: %s\n", describeLoop(*loop).c_str());
        }
        // The problems without the archive's name, which "file" gives.
        std::vector<std::string> skipped;
        // Relies on each problem starting with the input path and two more characters: for
        // "set.rsn", 9 are cut. The min turns a shorter text into an empty string, where substr
        // would throw.
        for (const std::string& problem : problems)
            skipped.push_back(problem.substr(std::min(problem.size(), input.size() + 2)));
        if (o.json) printJson({{"file", input}, {"members", list}, {"skipped", skipped}});
        // Problems go to stderr in both modes, which keeps stdout a single JSON document.
        for (const std::string& problem : problems)
            std::fprintf(stderr, "tonvex-render: %s\n", problem.c_str());
        return problems.empty() ? 0 : kExitFailure;
    }
    const MusicItem& item = items[0];
    if (!loadForRendering(engine, item, o.format, song, error, o.tagEncoding))
        return unableToLoad(item, unloadableReason(item, error));
    // An empty tag stands for a stream's, so both output forms below need no case for it.
    const SpcTag tag = song.kind == PlaybackMode::Spc ? song.tag : SpcTag{};
    const std::optional<LoopReport> loop =
        o.detectLoop ? std::optional(findLoop(engine)) : std::nullopt;
    if (o.json) {
        Json out = {{"file", input}};
        if (!o.member.empty()) out["member"] = o.member;
        out["tag"] = tagJson(tag);
        if (loop) out["loop"] = loopJson(*loop);
        printJson(out);
        return 0;
    }
    // A key without a value prints as "key:", with no space after it.
    for (const auto& [key, value] : describeSpcTag(tag))
        std::printf("%s:%s%s\n", key.c_str(), value.empty() ? "" : " ", value.c_str());
    if (loop) std::printf("loop: %s\n", describeLoop(*loop).c_str());
    return 0;
}

} // namespace tonvex
