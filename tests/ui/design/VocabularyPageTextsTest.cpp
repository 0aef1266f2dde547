/*
 * Checks the vocabulary page's texts: each one listed has to have its English wording, and the add
 * button's label has to come out of the placeholder with the surrounding dots and spaces removed.
 * The stripping is tested on its own with several scripts and dot characters, then once for the
 * label the page really uses.
 */
#include "ui/design/VocabularyPageTexts.h"

#include "ui/design/LocalizedTextExpectations.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(VocabularyPageTexts, everyTextHasEnglish) {
    using namespace VocabularyPageTexts;
    // The list is written out by hand, so a new text on the page is covered only once it is added
    // here.
    expectEnglishFor({kWordsTitle,      kImport,       kExport,        kAddPlaceholder,
                      kAddLabel,        kSearch,       kClearSearch,   kEmpty,
                      kNoResults,       kDescription,  kVirevidOnly,   kFormatNote,
                      kRulesTitle,      kRulesDescription, kDraftNotice, kAddRule,
                      kRulesEmpty,      kOrderNote,    kPreviewTitle,  kPreviewPlaceholder,
                      kTipsTitle,       kTipNames,     kTipNamesDescription, kTipTechnical,
                      kTipTechnicalDescription, kTipBrands, kTipBrandsDescription, kWarning,
                      kWordLimitTitle,  kWordLimitMessage});
}

// The add button says what the field asks for, without the dots a
// placeholder trails off with in any script; dots inside stay.
TEST(VocabularyPageTexts, theAddButtonsLabelIsThePlaceholderWithoutItsDots) {
    struct Case {
        QString placeholder;
        QString label;
    };
    // Dots and spaces are stripped from both ends together: "...Add e.g. a name. ..." loses the
    // leading dots, then the trailing dots, the space and the full stop, but keeps those in
    // "e.g.". The single-character ellipsis and the ideographic full stop count as dots too, and a
    // text of nothing else becomes empty.
    const Case cases[] = {
        {u"Add a word or phrase..."_s, u"Add a word or phrase"_s},
        {u"Add a word or phrase\u2026"_s, u"Add a word or phrase"_s},
        {u" \u8FFD\u52A0\u3002 "_s, u"\u8FFD\u52A0"_s},
        {u"...Add e.g. a name. ..."_s, u"Add e.g. a name"_s},
        {u"Add"_s, u"Add"_s},
        {u". \u2026"_s, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placeholder.toStdString());
        EXPECT_EQ(VocabularyPageTexts::placeholderAsLabel(c.placeholder), c.label);
    }
    EXPECT_EQ(VocabularyPageTexts::addWordButtonLabel(), u"Add a word or phrase"_s);
}
