#include "text/ChineseScriptConverter.h"

#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <iterator>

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
    // OpenCC stops at a NUL; the text after it is converted too, not lost.
    constexpr char16_t withNuls[] = u"體\0中文\0\0體";
    constexpr char16_t converted[] = u"体\0中文\0\0体";
    EXPECT_EQ(t2s->convert(QStringView(withNuls, std::size(withNuls) - 1)),
              QStringView(converted, std::size(converted) - 1).toString());
    EXPECT_EQ(ChineseScriptConverter::shared(u"s2tw"), s2tw) << "loaded once";
}

TEST(ChineseScriptConverter, givesNoConverterForAMissingOrForeignConfiguration) {
    const TempDir empty;
    EXPECT_FALSE(ChineseScriptConverter::load(u"s2tw", empty.path()));
    EXPECT_FALSE(ChineseScriptConverter::load(u"../opencc/s2tw", ChineseScriptConverter::defaultDataFolder()));
    EXPECT_FALSE(ChineseScriptConverter::shared(u"no-such-configuration"));
}
