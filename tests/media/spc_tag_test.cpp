// SPDX-License-Identifier: MIT
// The SPC tag as the tools read it: both ID666 layouts, xid6 with and without padding, and
// the damaged tags real files carry.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "media/spc_tag.h"
#include "support/temp_dir.h"

using namespace tonvex;

namespace {

// Ticks are the unit of the tag's lengths: a fade of 5000 ms is checked below as 5000 * 64, so a
// second is 64000 ticks.
constexpr uint64_t kSecond = kTagTicksPerSecond;

// Builds an SPC file in memory byte by byte. It starts zeroed, so a field nobody sets reads as NUL
// bytes, and the setters return the image so that calls can be chained.
struct SpcImage {
    // 0x10200 is also where an xid6 block begins, so appending to an image of this size puts the
    // block where the parser looks for it.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x10200, 0);

    SpcImage() {
        const char* header = "SNES-SPC700 Sound File Data v0.30";
        // The string is 33 bytes, filling 0x00 to 0x20, and its NUL is left out because 0x21 comes
        // next.
        std::memcpy(bytes.data(), header, std::strlen(header));
        bytes[0x21] = bytes[0x22] = 0x1A;
        // 0x1A here says that an ID666 tag is present; the tests put 0x1B here for a file without
        // one.
        bytes[0x23] = 0x1A;
        bytes[0x24] = 30;
    }
    // Copies the string's bytes without a terminator or a bounds check. Writing a short string
    // over a longer one leaves the old tail in place, so a caller that shortens a field must pass
    // the NULs itself.
    SpcImage& text(size_t offset, const std::string& s) {
        std::memcpy(bytes.data() + offset, s.data(), s.size());
        return *this;
    }
    // Least significant byte first: 258 in three bytes becomes 02 01 00. The count may be at most
    // 4, since shifting a 32-bit value by 32 is undefined.
    SpcImage& little(size_t offset, uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        return *this;
    }
    SpcTag parse() const { return parseSpcTag(bytes.data(), bytes.size()); }
};

SpcImage textLayout() {
    SpcImage spc;
    // The comment ends in blanks on purpose: the parser is expected to give it back without them.
    spc.text(0x2E, "Song").text(0x4E, "Game").text(0x6E, "Dumper").text(0x7E, "A comment   ");
    // Numbers are decimal digits here: three for the length in seconds at 0xA9, five for the fade
    // in milliseconds at 0xAC. That puts the artist at 0xB1.
    spc.text(0x9E, "04/28/2023").text(0xA9, "180").text(0xAC, "5000").text(0xB1, "Artist");
    // The emulator is a digit character, '2', where the binary layout holds a plain number.
    spc.text(0xD2, "2");
    return spc;
}

// The same fields as numbers. The fade takes four bytes instead of five digits, so the artist and
// the emulator sit one byte earlier than in the text layout.
SpcImage binaryLayout() {
    SpcImage spc;
    spc.text(0x2E, "Song").text(0x4E, "Game").text(0x6E, "Dumper").text(0x7E, "Comment");
    // The date is one decimal number, year first: 20070922 is to be read as 09/22/2007.
    spc.little(0x9E, 20070922, 4).little(0xA9, 258, 3).little(0xAC, 18300, 4).text(0xB0, "Artist");
    spc.bytes[0xD1] = 1;
    return spc;
}

// Appends an xid6 block; each entry is id, type, word, data (unpadded if `pad` is false).
struct SubChunk {
    uint8_t id, type;
    // Holds the value itself when the type is 0, and the byte count of the data for the types 1
    // and 4.
    uint16_t word;
    std::vector<uint8_t> data;
};
// The block goes at the end of the image, so call this after the fixed fields are set and while
// the image still has its full 0x10200 bytes.
void appendXid6(SpcImage& spc, const std::vector<SubChunk>& chunks, bool pad = true) {
    std::vector<uint8_t> body;
    for (const SubChunk& c : chunks) {
        body.insert(body.end(), {c.id, c.type, static_cast<uint8_t>(c.word),
                                 static_cast<uint8_t>(c.word >> 8)});
        body.insert(body.end(), c.data.begin(), c.data.end());
        // Padding brings the next header to a multiple of four but is not counted in the
        // sub-chunk's own size. "Game" with its NUL is 5 bytes, 9 with the header, so three zeros
        // follow while the word stays 5.
        while (pad && body.size() % 4)
            body.push_back(0);
    }
    spc.bytes.insert(spc.bytes.end(), {'x', 'i', 'd', '6'});
    // The block's size does include the padding, but not the eight bytes of its own header.
    for (int i = 0; i < 4; ++i)
        spc.bytes.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
    spc.bytes.insert(spc.bytes.end(), body.begin(), body.end());
}

SubChunk textChunk(uint8_t id, const std::string& s) {
    std::vector<uint8_t> data(s.begin(), s.end());
    // The terminating NUL is part of the data and of its size, so "Pub" has size 4.
    data.push_back(0);
    return {id, 1, static_cast<uint16_t>(data.size()), data};
}
SubChunk integerChunk(uint8_t id, uint32_t value) {
    return {id,
            4,
            4,
            {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)}};
}

// Turns the printed lines into a map for lookup by label. The tests read it with at(), which
// throws on a missing line and so fails the test instead of comparing with an empty string.
std::map<std::string, std::string> described(const SpcTag& tag) {
    std::map<std::string, std::string> m;
    for (const auto& [key, value] : describeSpcTag(tag))
        m[key] = value;
    return m;
}

TEST(SpcTag, BothLayoutsGiveTheirFields) {
    struct Case {
        const char* name;
        SpcImage spc;
        Id666Layout layout;
        std::map<std::string, std::string> expected;
    };
    const Case cases[] = {
        {"text",
         textLayout(),
         Id666Layout::Text,
         {{"tag", "id666 text"},
          {"song", "Song"},
          {"game", "Game"},
          {"dumper", "Dumper"},
          {"comment", "A comment"},
          {"date", "04/28/2023"},
          {"length", "180 s"},
          {"fade", "5000 ms"},
          {"artist", "Artist"},
          {"emulator", "Snes9x"}}},
        {"binary",
         binaryLayout(),
         Id666Layout::Binary,
         {{"tag", "id666 binary"},
          {"song", "Song"},
          {"comment", "Comment"},
          {"date", "09/22/2007"},
          {"length", "258 s"},
          {"fade", "18300 ms"},
          {"artist", "Artist"},
          {"emulator", "ZSNES"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpcTag tag = c.spc.parse();
        EXPECT_EQ(tag.id666, c.layout);
        EXPECT_FALSE(tag.hasXid6);
        const auto lines = described(tag);
        // Checks just the lines listed in the case; others may be present without failing it.
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(lines.at(key), value) << key;
    }
}

TEST(SpcTag, DamagedAndMissingTags) {
    {
        SpcImage spc = textLayout();
        // The explicit counts keep the NULs in the strings. Without the 3, only "80" would be
        // written over "180", leaving its last digit behind, and the length would read as 800.
        spc.text(0xA9, std::string("80\0", 3)).text(0xAC, std::string("\0\0\0\0\0", 5));
        const SpcTag tag = spc.parse();
        EXPECT_EQ(tag.id666, Id666Layout::Text);
        EXPECT_EQ(tag.playLength, 80 * kSecond);
        EXPECT_FALSE(tag.fadeLength);
    }
    {
        // Binary layout with the artist's first letter at $B0 and empty lengths.
        SpcImage spc;
        // In the text layout 0xB0 is the fifth digit of the fade. A letter there cannot be one,
        // which leaves the binary layout; read as text, the artist would begin at 0xB1 and come
        // out as "oshi".
        spc.text(0xB0, "Yoshi");
        const SpcTag tag = spc.parse();
        EXPECT_EQ(tag.id666, Id666Layout::Binary);
        EXPECT_EQ(tag.artist, "Yoshi");
        EXPECT_FALSE(tag.playLength);
    }
    {
        // Lengths no song has: taken as damage, so the renderer falls back to its default.
        SpcImage spc = binaryLayout();
        // The largest values the fields hold: 16777215 seconds is about 194 days.
        spc.little(0xA9, 0xFFFFFF, 3).little(0xAC, 0xFFFFFFFF, 4);
        const SpcTag tag = spc.parse();
        EXPECT_FALSE(tag.playLength);
        EXPECT_FALSE(tag.fadeLength);
    }
    {
        // No length: the default, marked as a guess.
        SpcImage spc = textLayout();
        spc.text(0xA9, std::string(3, '\0'));
        // The default equals the length that textLayout sets, so the question mark is what shows
        // that the field was not read.
        EXPECT_EQ(described(spc.parse()).at("length"), "180 s?");
    }
    {
        SpcImage spc = textLayout();
        spc.bytes[0x23] = 0x1B;
        // The old field bytes are still in the image, but without the marker none of them may be
        // reported.
        EXPECT_EQ(described(spc.parse()), (std::map<std::string, std::string>{{"tag", "none"}}));
    }
    {
        // Files that end inside the tag keep what they hold.
        SpcImage spc = textLayout();
        // The file ends right after the marker byte, so a tag is announced but no field of it
        // exists.
        spc.bytes.resize(0x24);
        EXPECT_EQ(spc.parse().id666, Id666Layout::None);
        spc = textLayout();
        // Cuts within the fade field, after its four digits at 0xAC to 0xAF, and before the
        // artist. The fade must still read as 5000 and the artist as empty.
        spc.bytes.resize(0xB0);
        const SpcTag tag = spc.parse();
        EXPECT_EQ(tag.id666, Id666Layout::Text);
        EXPECT_EQ(tag.song, "Song");
        EXPECT_EQ(tag.artist, "");
        EXPECT_EQ(tag.fadeLength, 5000 * 64u);
    }
}

TEST(SpcTag, Xid6OverridesId666AndAddsItsOwnFields) {
    // Real files come both ways, so the walk must find the next header either way. The title is 44
    // characters and a NUL, so the first sub-chunk ends at 49 and the second starts there or at
    // 52.
    for (bool pad : {true, false}) {
        SCOPED_TRACE(pad ? "padded" : "unpadded");
        SpcImage spc = textLayout();
        appendXid6(spc,
                   {textChunk(0x01, "Long song title beyond thirty-two characters"),
                    {0x06, 0, 1, {}},
                    integerChunk(0x05, 19950321),
                    textChunk(0x13, "Pub"),
                    {0x12, 0, 0x0341, {}}, // track 3, letter 'A'
                    integerChunk(0x30, 90 * kSecond),
                    integerChunk(0x31, 30 * kSecond),
                    integerChunk(0x32, 5 * kSecond),
                    {0x35, 0, 2, {}},
                    integerChunk(0x33, 64 * 2500),
                    {0x34, 0, 0x81, {}}},
                   pad);
        const SpcTag tag = spc.parse();
        EXPECT_TRUE(tag.hasXid6);
        // Intro, plus loop times loop count, plus end: 90 + 30 * 2 + 5 = 155 s, which replaces the
        // 180 s of ID666.
        EXPECT_EQ(tag.playLength, (90 + 30 * 2 + 5) * kSecond);
        EXPECT_EQ(tag.fadeLength, 2500 * 64u);
        const auto lines = described(tag);
        EXPECT_EQ(lines.at("tag"), "id666 text, xid6");
        EXPECT_EQ(lines.at("song"), "Long song title beyond thirty-two characters");
        // No sub-chunk carries the game, so the ID666 value shows through.
        EXPECT_EQ(lines.at("game"), "Game");
        EXPECT_EQ(lines.at("emulator"), "ZSNES");
        EXPECT_EQ(lines.at("date"), "03/21/1995");
        EXPECT_EQ(lines.at("publisher"), "Pub");
        EXPECT_EQ(lines.at("track"), "3A");
        EXPECT_EQ(lines.at("intro"), "90 s");
        EXPECT_EQ(lines.at("loop count"), "2");
        EXPECT_EQ(lines.at("length"), "155 s");
        EXPECT_EQ(lines.at("fade"), "2500 ms");
        EXPECT_EQ(lines.at("muted voices"), "$81");
    }
    {
        // A block that claims more than the file holds, and a sub-chunk running past its end.
        SpcImage spc;
        spc.bytes[0x23] = 0x1B;
        appendXid6(spc, {textChunk(0x02, "Game")});
        // Overwrites the block size that appendXid6 has just stored, so this must come after it.
        // The parser has to stop at the end of the file instead.
        spc.little(0x10204, 0xFFFFFFF0, 4);
        // A title header announcing 255 bytes with one byte behind it.
        spc.bytes.insert(spc.bytes.end(), {0x01, 0x01, 0xFF, 0x00, 'x'});
        const auto lines = described(spc.parse());
        EXPECT_EQ(lines.at("tag"), "xid6");
        EXPECT_EQ(lines.at("game"), "Game");
        // The cut title is dropped whole; a partial "x" would be wrong.
        EXPECT_EQ(lines.at("song"), "");
    }
}

// Damage in an xid6 block costs only the fields it touches: each sub-chunk is taken only with
// its id's type, size and a value in range; unknown ids are walked over.
TEST(SpcTag, DamagedXid6IsIgnoredFieldByField) {
    // Stands last in each case, so it takes effect if the walk gets past the damage before it.
    // When the walk stops early, the ID666 title "Song" remains.
    const SubChunk song = textChunk(0x01, "Kept");
    struct Case {
        const char* name;
        std::vector<SubChunk> chunks;
        bool songKept;
    };
    // A wrong size is still used to step over its data, which is why the two-byte number does not
    // hide the title. With an unknown type the word may be a value or a size, so the next header
    // cannot be located.
    const Case cases[] = {
        {"unknown id", {textChunk(0x20, "private data"), song}, true},
        {"text where a number belongs", {textChunk(0x11, "2"), song}, true},
        {"a 32-bit number of two bytes", {{0x30, 4, 2, {1, 2}}, song}, true},
        {"empty text", {{0x02, 1, 0, {}}, song}, true},
        {"track 0 and 120", {{0x12, 0, 0x0000, {}}, {0x12, 0, 120 << 8, {}}, song}, true},
        {"copyright year 50, loop count 0", {{0x14, 0, 50, {}}, {0x35, 0, 0, {}}, song}, true},
        {"intro of two hours", {integerChunk(0x30, 7200 * kSecond), song}, true},
        {"unknown type: the walk stops", {{0x11, 7, 4, {0, 0, 0, 0}}, song}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpcImage spc = textLayout();
        appendXid6(spc, c.chunks);
        const SpcTag tag = spc.parse();
        EXPECT_EQ(tag.song, c.songKept ? "Kept" : "Song");
        // The empty text case targets this field: an empty sub-chunk must not wipe out the ID666
        // value.
        EXPECT_EQ(tag.game, "Game");
        EXPECT_FALSE(tag.disc);
        EXPECT_FALSE(tag.trackNumber);
        EXPECT_EQ(tag.track, "");
        EXPECT_FALSE(tag.copyrightYear);
        EXPECT_FALSE(tag.loopCount);
        EXPECT_FALSE(tag.introLength);
        EXPECT_EQ(tag.playLength, 180 * kSecond); // the ID666 length stands
    }
}

// Every text field, in ID666 and xid6, goes through the one text rule.
TEST(SpcTag, TextFieldsReadByTheTextRule) {
    SpcImage spc;
    // An escape character stands inside the title, and the game is valid UTF-8 that must come
    // through unchanged.
    spc.text(0x2E, "Bad\x1B[2Jname").text(0x4E, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88");
    // The comment is Shift-JIS, and the artist ends in a lone 0xE9, which is é in Windows-1252.
    // Neither is valid UTF-8.
    spc.text(0x7E, "\x83\x65\x83\x58").text(0xB1, "Jos\xE9");
    appendXid6(spc, {textChunk(0x10, "\x83\x65\x83\x58"), textChunk(0x13, "Caf\xE9")});
    const auto lines = described(spc.parse());
    // The control byte becomes U+FFFD, while the printable rest of the sequence stays.
    EXPECT_EQ(lines.at("song"), "Bad\xEF\xBF\xBD[2Jname");
    EXPECT_EQ(lines.at("game"), "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88");
    EXPECT_EQ(lines.at("comment"), "\xE3\x83\x86\xE3\x82\xB9");
    EXPECT_EQ(lines.at("artist"), "Jos\xC3\xA9");
    EXPECT_EQ(lines.at("official title"), "\xE3\x83\x86\xE3\x82\xB9");
    EXPECT_EQ(lines.at("publisher"), "Caf\xC3\xA9");
    // A forced encoding switches the detection off: the bytes that read as two kana above now give
    // ƒeƒX.
    const SpcTag forced = parseSpcTag(spc.bytes.data(), spc.bytes.size(), TagEncoding::Windows1252);
    // The literal is split because the e after \x92 is a hex digit and would be taken into the
    // escape.
    EXPECT_EQ(forced.comment, "\xC6\x92"
                              "e\xC6\x92X");
}

TEST(SpcTag, RealFilesInBothLayouts) {
    const std::filesystem::path dir = std::filesystem::path(TONVEX_SHARED_DIR) / "data" / "spc";
    // One file stands for the whole set: if it is there, a missing second file is a failure and
    // not a skip.
    if (!std::filesystem::exists(dir / "xmsnes_spcecho_rroll.spc"))
        GTEST_SKIP() << "no shared data";
    SpcTag text, binary;
    ASSERT_TRUE(readSpcTag((dir / "xmsnes_spcecho_rroll.spc").string(), text));
    ASSERT_TRUE(readSpcTag((dir / "xmsnes_ysato_01_forest.spc").string(), binary));
    EXPECT_EQ(text.id666, Id666Layout::Text);
    EXPECT_EQ(text.song, "Never Gonna Give You Up");
    EXPECT_EQ(text.playLength, 180 * kSecond);
    EXPECT_EQ(text.fadeLength, 5000 * 64u);
    EXPECT_EQ(binary.id666, Id666Layout::Binary);
    EXPECT_EQ(binary.artist, "Yoshiaki Sato");
    EXPECT_EQ(binary.playLength, 258 * kSecond);
    EXPECT_EQ(binary.fadeLength, 18300 * 64u);
    SpcTag none;
    EXPECT_FALSE(readSpcTag((dir / "no-such-file.spc").string(), none));
}

} // namespace
