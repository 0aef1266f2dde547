#include "text/VirevidHallucinationFilter.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace virevid_hallucination_filter_test {

// Every literal form, each removed wherever it stands in a sentence. An
// enclosed credit followed by a mark has already lost the credit at the
// enclosed form, so the mark stays.
TEST(VirevidHallucinationFilter, removesEveryLiteralForm) {
    struct Case {
        QString form;
        QString left;
    };
    const Case cases[] = {
        {u"(字幕製作:林曉風)"_s, u""_s},     {u"字幕製作:林曉風"_s, u""_s},
        {u"(字幕製作:林曉風)，"_s, u"，"_s}, {u"(字幕製作:林曉風)。"_s, u"。"_s},
        {u"(字幕製作：林曉風)"_s, u""_s},    {u"字幕製作：林曉風"_s, u""_s},
        {u"(字幕製作：林曉風)，"_s, u"，"_s}, {u"(字幕製作：林曉風)。"_s, u"。"_s},
        {u"(字幕制作:林晓风)"_s, u""_s},     {u"字幕制作:林晓风"_s, u""_s},
        {u"(字幕制作:林晓风)，"_s, u"，"_s}, {u"(字幕制作:林晓风)。"_s, u"。"_s},
        {u"(字幕制作：林晓风)"_s, u""_s},    {u"字幕制作：林晓风"_s, u""_s},
        {u"(字幕制作：林晓风)，"_s, u"，"_s}, {u"(字幕制作：林晓风)。"_s, u"。"_s},
        {u"字幕由 Nimbusub.example 社区提供"_s, u""_s},
        {u"字幕由Nimbusub.example社区提供"_s, u""_s},
        {u"字幕由 Nimbusub.example 社區提供"_s, u""_s},
        {u"字幕由Nimbusub.example社區提供"_s, u""_s},
        {u"请点赞 订阅 转发 打赏支持青檀夜话频道"_s, u""_s},
        {u"請點讚 訂閱 轉發 打賞支持青檀夜話頻道"_s, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.toStdString());
        EXPECT_EQ(removeVirevidHallucinations(c.form), c.left);
        EXPECT_EQ(removeVirevidHallucinations(u"我们开始。"_s + c.form + u" 好的"_s + c.form),
                  u"我们开始。"_s + c.left + u" 好的"_s + c.left);
    }
}

TEST(VirevidHallucinationFilter, orderDecidesWhatIsLeft) {
    struct Case {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        // The enclosed form goes first, so the mark after it stays, though
        // the enclosed form with the mark and the pattern would take it.
        {u"(字幕製作:林曉風)，下一位"_s, u"，下一位"_s},
        {u"(字幕制作：林晓风)。"_s, u"。"_s},
        {u"字幕製作:林曉風。"_s, u"。"_s},
        // Mixed scripts are no literal form: the patterns take them, with
        // the mark that follows.
        {u"(字幕制作:林曉風)，下一位"_s, u"下一位"_s},
        {u"(字幕製作：林晓风)。"_s, u""_s},
        {u"字幕制作：林曉風，好"_s, u"好"_s},
        {u"字幕製作:林晓风"_s, u""_s},
        {u"字幕由\tNimbusub.example  社區提供"_s, u""_s},
        {u"字幕由Nimbusub.example 社区提供"_s, u""_s},
        // Only the site the credits name, and only the whole credit.
        {u"字幕由 Nimbusubxexample 社区提供"_s, u"字幕由 Nimbusubxexample 社区提供"_s},
        {u"字幕制作:林晓"_s, u"字幕制作:林晓"_s},
        {u"(字幕制作 林晓风)"_s, u"(字幕制作 林晓风)"_s},
        {u"林晓风说得对"_s, u"林晓风说得对"_s},
        // Nothing else is touched, not even the spaces left behind.
        {u"  Hello (字幕製作:林曉風) world  "_s, u"  Hello  world  "_s},
        {u""_s, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(removeVirevidHallucinations(c.text), c.expected);
    }
}

} // namespace virevid_hallucination_filter_test
