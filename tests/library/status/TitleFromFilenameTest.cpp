/*
 * Runs a table of file names through titleFromFilename and compares the optional title that comes
 * back.
 */
#include "library/status/TitleFromFilename.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(TitleFromFilename, dropsTheLastExtensionAndTrims) {
    struct Case {
        std::optional<QString> name;
        std::optional<QString> expected;
    };
    // The last dot alone cuts, so "Team call.2024.mp4" keeps ".2024". Trimming follows the cut,
    // and a name that is then blank gives no title.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {u"Interview.m4a"_s, u"Interview"_s},
        {u"Team call.2024.mp4"_s, u"Team call.2024"_s},
        {u"  Notes  .wav"_s, u"Notes"_s},
        {u"README"_s, u"README"_s},
        {u".hidden"_s, u".hidden"_s},
        {u"   "_s, std::nullopt},
        {u"  .m4a"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"日本語の会議.mov"_s, u"日本語の会議"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.value_or(u"(none)"_s).toStdString());
        EXPECT_EQ(titleFromFilename(c.name), c.expected);
    }
}
