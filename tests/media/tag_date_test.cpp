// SPDX-License-Identifier: MIT
// The tag's date as ISO 8601 (--info --json, MP3's year): the ways real tags write it, and what is
// no date.
#include <gtest/gtest.h>

#include "media/tag_date.h"

namespace {

TEST(IsoDate, ReadsTheWaysTagsWriteADate) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"09/22/2007", "2007-09-22"},
        {"2007-09-22", "2007-09-22"},
        {"2007/09/22", "2007-09-22"},
        {"20070922", "2007-09-22"},
        {"1995", "1995"},
        {"02/29/2000", "2000-02-29"},
        {"02/29/1900", std::nullopt},
        {"02/30/2004", std::nullopt},
        {"13/01/2007", std::nullopt},
        {"22/09/2007", std::nullopt},
        {"2007-13-01", std::nullopt},
        {"2007-09/22", std::nullopt},
        {"00000000", std::nullopt},
        {"1899", std::nullopt},
        {"", std::nullopt},
        {"Sept 2007", std::nullopt},
        {"9/22/2007", std::nullopt},
        {"2007-09-22x", std::nullopt},
    };
    for (const auto& [text, iso] : cases)
        EXPECT_EQ(tonvex::isoDate(text), iso) << text;
}

} // namespace
