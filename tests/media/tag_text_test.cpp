// SPDX-License-Identifier: MIT
// The tag text rule on hand-made fields: UTF-8 kept, Shift-JIS when all of it reads as that,
// else Windows-1252; a forced encoding; controls and damage.
#include <gtest/gtest.h>

#include "media/tag_text.h"

using namespace tonvex;

namespace {

// Runs hand-made byte strings through tagTextToUtf8 and compares the whole result, then checks the
// helpers around it. Under Auto the order of the tries decides: bytes that are valid UTF-8 stay
// UTF-8, Shift-JIS comes next and must account for every byte, and Windows-1252 takes what is
// left. A forced encoding skips that choice and marks what it can't decode with U+FFFD.
TEST(TagText, EachRuleOnHandMadeFields) {
    struct Case {
        const char* name;
        std::string bytes;
        TagEncoding encoding;
        std::string expected;
    };
    // Literals are split where the next letter is a hex digit, because \x81b would be read as one
    // escape. The pair C0 AF, refused as UTF-8, becomes two half-width katakana, since each byte
    // is a complete Shift-JIS character.
    const Case cases[] = {
        {"ascii", "Green Hill", TagEncoding::Auto, "Green Hill"},
        {"utf-8 kept", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", TagEncoding::Auto,
         "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
        {"shift-jis", "\x83\x65\x83\x58\x83\x67 1", TagEncoding::Auto,
         "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 1"},
        {"shift-jis half-width katakana", "\xB1\xB2", TagEncoding::Auto,
         "\xEF\xBD\xB1\xEF\xBD\xB2"},
        {"windows-1252 (a lead byte at the end)", "Caf\xE9", TagEncoding::Auto, "Caf\xC3\xA9"},
        {"windows-1252 (no Shift-JIS byte)",
         "\x80 5, na\xEF"
         "ve",
         TagEncoding::Auto,
         "\xE2\x82\xAC 5, na\xC3\xAF"
         "ve"},
        {"windows-1252 quotes", "\x93Quote\x94", TagEncoding::Auto,
         "\xE2\x80\x9CQuote\xE2\x80\x9D"},
        {"overlong utf-8 is no utf-8", "\xC0\xAF", TagEncoding::Auto, "\xEF\xBE\x80\xEF\xBD\xAF"},
        {"forced shift-jis, invalid", "A\x83", TagEncoding::ShiftJis, "A\xEF\xBF\xBD"},
        {"forced windows-1252 over shift-jis", "\x83\x65", TagEncoding::Windows1252,
         "\xC6\x92"
         "e"},
        {"forced windows-1252, unassigned byte",
         "a\x81"
         "b",
         TagEncoding::Windows1252,
         "a\xEF\xBF\xBD"
         "b"},
        {"forced utf-8, invalid", "\xE9t\xE9", TagEncoding::Utf8, "\xEF\xBF\xBDt\xEF\xBF\xBD"},
        {"forced utf-8, valid", "\xC3\xA9", TagEncoding::Utf8, "\xC3\xA9"},
        {"C0 controls and an escape", "Bad\x1B[2Jname\x01", TagEncoding::Auto,
         "Bad\xEF\xBF\xBD[2Jname\xEF\xBF\xBD"},
        {"C1 control",
         "a\xC2\x85"
         "b\x7F",
         TagEncoding::Auto,
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"line ends and tabs", "one\r\ntwo\tthree", TagEncoding::Auto, "one  two three"},
        {"blanks at either end", "  Song   ", TagEncoding::Auto, "Song"},
        {"empty", "", TagEncoding::ShiftJis, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = tagTextToUtf8(c.bytes, c.encoding);
        EXPECT_EQ(text, c.expected);
        // Damaged input must still give valid output: the replacement EF BF BD is itself
        // well-formed UTF-8.
        EXPECT_TRUE(isUtf8(text));
    }
}

TEST(TagText, Utf8CheckAndNames) {
    // In order: an overlong form, the surrogate U+D800, U+110000 just past the last code point, a
    // three-byte sequence cut short, and a byte UTF-8 never uses.
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE3\x83", "\xFF"})
        EXPECT_FALSE(isUtf8(bad)) << bad;
    EXPECT_TRUE(isUtf8("\xF0\x9F\x8E\xB5 ok"));
    for (const TagEncoding e :
         {TagEncoding::Auto, TagEncoding::Utf8, TagEncoding::ShiftJis, TagEncoding::Windows1252})
        EXPECT_EQ(parseTagEncoding(tagEncodingName(e)), e);
    EXPECT_FALSE(parseTagEncoding("latin1"));
    // U+00E9 fits in one byte; the three bytes of U+30C6 give a single question mark, one per
    // character.
    EXPECT_EQ(latin1FromUtf8("Caf\xC3\xA9 \xE3\x83\x86"), "Caf\xE9 ?");
}

} // namespace
