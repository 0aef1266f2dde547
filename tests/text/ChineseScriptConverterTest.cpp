#include "text/ChineseScriptConverter.h"

#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// The installed configurations differ as OpenCC's do: the Taiwan standard
// with phrases also changes the word.
TEST(ChineseScriptConverter, convertsWithTheInstalledConfigurations) {
    const auto s2tw = ChineseScriptConverter::shared(u"s2tw");
    const auto s2twp = ChineseScriptConverter::shared(u"s2twp");
    const auto t2s = ChineseScriptConverter::shared(u"t2s");
    ASSERT_TRUE(s2tw && s2twp && t2s) << "OpenCC's data (libopencc-data) is not installed";
    EXPECT_EQ(s2tw->convert(u"软件"), u"軟件"_s);
    EXPECT_EQ(s2twp->convert(u"软件"), u"軟體"_s);
    EXPECT_EQ(t2s->convert(u"繁體中文"), u"繁体中文"_s);
    EXPECT_EQ(t2s->convert(u"mixed English 文字"), u"mixed English 文字"_s);
    EXPECT_EQ(ChineseScriptConverter::shared(u"s2tw"), s2tw) << "loaded once";
}

TEST(ChineseScriptConverter, givesNoConverterForAMissingOrForeignConfiguration) {
    const TempDir empty;
    EXPECT_FALSE(ChineseScriptConverter::load(u"s2tw", empty.path()));
    EXPECT_FALSE(ChineseScriptConverter::load(u"../opencc/s2tw", ChineseScriptConverter::defaultDataFolder()));
    EXPECT_FALSE(ChineseScriptConverter::shared(u"no-such-configuration"));
}
