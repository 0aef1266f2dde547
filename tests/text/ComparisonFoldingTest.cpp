#include "text/ComparisonFolding.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(ComparisonFolding, foldsCaseAccentsAndWidthOnly) {
    struct Case {
        QString text;
        QString folded;
    };
    const Case cases[] = {
        {u"Café"_s, u"cafe"_s},
        // The accent as a separate combining mark folds the same way.
        {u"Cafe\u0301"_s, u"cafe"_s},
        {u"ＣＡＦＥ"_s, u"cafe"_s},
        {u"ÅNGSTRÖM"_s, u"angstrom"_s},
        {u"Straße"_s, u"strasse"_s},
        // No Turkish tailoring: the dotted capital I loses its dot as
        // everywhere else.
        {u"İstanbul"_s, u"istanbul"_s},
        // Half-width katakana become the ordinary forms.
        {u"ｶﾀｶﾅ"_s, u"カタカナ"_s},
        {u"１２３"_s, u"123"_s},
        // Other compatibility forms keep their identity: only width folds.
        {u"x²①"_s, u"x²①"_s},
        {u"我们"_s, u"我们"_s},
        {u"friday,"_s, u"friday,"_s},
        {u""_s, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(foldedForComparison(c.text), c.folded);
    }
}
