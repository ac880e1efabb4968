// SPDX-License-Identifier: MIT
// The one rule for the text of a tag field, whoever shows it: UTF-8 stays as it is; other bytes
// are Shift-JIS (CP932) when all of them read as that, else Windows-1252. Old rippers wrote
// whatever their system used, and no field says which.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tonvex {

enum class TagEncoding { Auto, Utf8, ShiftJis, Windows1252 };

// "auto", "utf-8", "shift-jis", "windows-1252" (the names the options take); nullopt otherwise.
std::optional<TagEncoding> parseTagEncoding(std::string_view name);
const char* tagEncodingName(TagEncoding encoding);

// Whether `text` is valid UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isUtf8(std::string_view text);

// A field's bytes as UTF-8 by the rule above, or read as `encoding` when one is forced (bytes
// that do not read as it become U+FFFD). Control characters become U+FFFD (tabs and line ends a
// space), so that the text cannot drive a terminal or break a line of metadata; blanks at
// either end are dropped.
std::string tagTextToUtf8(std::string_view bytes, TagEncoding encoding = TagEncoding::Auto);

// The longest start of UTF-8 `text` of at most `maxBytes` bytes that ends between characters.
std::string utf8Prefix(std::string_view text, size_t maxBytes);

// UTF-8 text as Latin-1 (ID3v1's text), '?' for each character Latin-1 lacks.
std::string latin1FromUtf8(std::string_view utf8);

} // namespace tonvex
