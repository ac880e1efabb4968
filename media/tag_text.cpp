// SPDX-License-Identifier: MIT
#include "media/tag_text.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

#include <glib.h>

namespace tonvex {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// `bytes` read as `charset` by the system's converter; nullopt when they do not all read as it,
// unless `lenient`, which puts U+FFFD for each byte that does not.
std::optional<std::string> convert(const char* charset, std::string_view bytes, bool lenient) {
    const iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // No character of these charsets takes more than 3 bytes of UTF-8, nor does U+FFFD.
    std::string out(bytes.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* to = out.data();
    size_t outLeft = out.size();
    bool failed = false;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG || !lenient) {
            failed = true;
            break;
        }
        // An invalid or unfinished sequence: one byte is replaced, the rest read again.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (outLeft < kReplacement.size()) {
            failed = true;
            break;
        }
        to = std::copy(kReplacement.begin(), kReplacement.end(), to);
        outLeft -= kReplacement.size();
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    if (failed) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// ASCII as it is, every other byte `other`: for a system without the converter's tables.
std::string asciiOnlyAs(std::string_view bytes, std::string_view other) {
    std::string out;
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) < 0x80)
            out += c;
        else
            out += other;
    return out;
}

std::string asciiOnly(std::string_view bytes) {
    return asciiOnlyAs(bytes, kReplacement);
}

std::string decode(std::string_view bytes, TagEncoding encoding) {
    switch (encoding) {
    case TagEncoding::Auto:
        if (isUtf8(bytes)) return std::string(bytes);
        if (auto text = convert("CP932", bytes, false)) return *text;
        return decode(bytes, TagEncoding::Windows1252);
    case TagEncoding::Utf8:
        if (isUtf8(bytes)) return std::string(bytes);
        return convert("UTF-8", bytes, true).value_or(asciiOnly(bytes));
    case TagEncoding::ShiftJis: return convert("CP932", bytes, true).value_or(asciiOnly(bytes));
    case TagEncoding::Windows1252:
        // Five codes of Windows-1252 are unassigned; they become U+FFFD.
        return convert("CP1252", bytes, true).value_or(asciiOnly(bytes));
    }
    return asciiOnly(bytes);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// C0 controls, DEL and the C1 controls (U+0080 to U+009F) of valid UTF-8 text.
std::string withoutControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (isBlank(text[i])) {
            out += ' ';
        } else if (c < 0x20 || c == 0x7F) {
            out += kReplacement;
        } else if (c == 0xC2 && next >= 0x80 && next < 0xA0) {
            out += kReplacement;
            ++i;
        } else {
            out += text[i];
        }
    }
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

} // namespace

std::optional<TagEncoding> parseTagEncoding(std::string_view name) {
    for (const TagEncoding e :
         {TagEncoding::Auto, TagEncoding::Utf8, TagEncoding::ShiftJis, TagEncoding::Windows1252})
        if (name == tagEncodingName(e)) return e;
    return std::nullopt;
}

const char* tagEncodingName(TagEncoding encoding) {
    switch (encoding) {
    case TagEncoding::Auto: return "auto";
    case TagEncoding::Utf8: return "utf-8";
    case TagEncoding::ShiftJis: return "shift-jis";
    case TagEncoding::Windows1252: return "windows-1252";
    }
    return "auto";
}

bool isUtf8(std::string_view text) {
    return g_utf8_validate_len(text.data(), text.size(), nullptr);
}

std::string tagTextToUtf8(std::string_view bytes, TagEncoding encoding) {
    return withoutControls(decode(bytes, encoding));
}

std::string utf8Prefix(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

std::string latin1FromUtf8(std::string_view utf8) {
    gsize written = 0;
    gchar* text = g_convert_with_fallback(utf8.data(), static_cast<gssize>(utf8.size()),
                                          "ISO-8859-1", "UTF-8", "?", nullptr, &written, nullptr);
    if (!text) return asciiOnlyAs(utf8, "?");
    std::string out(text, written);
    g_free(text);
    return out;
}

} // namespace tonvex
