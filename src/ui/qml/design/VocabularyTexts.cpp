/*
 * Hands the wording of the vocabulary views to QML, drawing on two sets of text constants, one for
 * the kit and one for the page. The getters keep no copy: each call asks the constant for its text
 * again, so the object has no state and its methods may be called in any order. Nearly all are
 * plain lookups; removeWordLabel() also builds a string from its argument. Which text suits the
 * moment is for the caller to decide.
 */
#include "ui/qml/design/VocabularyTexts.h"

#include "ui/design/VocabularyKitTexts.h"
#include "ui/design/VocabularyPageTexts.h"

using namespace Qt::Literals::StringLiterals;

VocabularyTexts::VocabularyTexts(QObject* parent) : QObject(parent) {}

QString VocabularyTexts::findPlaceholder() const {
    return VocabularyKitTexts::kFindPlaceholder.text();
}

QString VocabularyTexts::replacePlaceholder() const {
    return VocabularyKitTexts::kReplacePlaceholder.text();
}

QString VocabularyTexts::moveUpLabel() const {
    return VocabularyKitTexts::kMoveUp.text();
}

QString VocabularyTexts::moveDownLabel() const {
    return VocabularyKitTexts::kMoveDown.text();
}

QString VocabularyTexts::deleteRuleLabel() const {
    return VocabularyKitTexts::kDeleteRule.text();
}

// Shares its constant with the file alert, so rewording that constant changes this text too.
QString VocabularyTexts::okText() const {
    return VocabularyKitTexts::kFileAlertOK.text();
}

// Puts the word after the label so that each word's control has a label of its own: for "Qt" the
// result ends in ", Qt". The comma and space are fixed here and do not come from the text
// constants. The word is inserted as given, neither trimmed nor escaped, and an empty one leaves
// the label ending in the separator.
QString VocabularyTexts::removeWordLabel(const QString& word) const {
    return VocabularyKitTexts::kDeleteWord.text() + u", "_s + word;
}

// From here on the texts come from the page's set instead of the kit's.
QString VocabularyTexts::wordsTitle() const {
    return VocabularyPageTexts::kWordsTitle.text();
}

QString VocabularyTexts::importLabel() const {
    return VocabularyPageTexts::kImport.text();
}

QString VocabularyTexts::exportLabel() const {
    return VocabularyPageTexts::kExport.text();
}

QString VocabularyTexts::addPlaceholder() const {
    return VocabularyPageTexts::kAddPlaceholder.text();
}

QString VocabularyTexts::searchPlaceholder() const {
    return VocabularyPageTexts::kSearch.text();
}

QString VocabularyTexts::clearSearchLabel() const {
    return VocabularyPageTexts::kClearSearch.text();
}

// Separate from noResultsText(): nothing here looks at the word list or the search, so the view
// must choose between the two.
QString VocabularyTexts::emptyText() const {
    return VocabularyPageTexts::kEmpty.text();
}

QString VocabularyTexts::noResultsText() const {
    return VocabularyPageTexts::kNoResults.text();
}

QString VocabularyTexts::descriptionText() const {
    return VocabularyPageTexts::kDescription.text();
}

QString VocabularyTexts::virevidOnlyText() const {
    return VocabularyPageTexts::kVirevidOnly.text();
}

QString VocabularyTexts::formatNoteText() const {
    return VocabularyPageTexts::kFormatNote.text();
}

QString VocabularyTexts::rulesTitle() const {
    return VocabularyPageTexts::kRulesTitle.text();
}

QString VocabularyTexts::rulesDescription() const {
    return VocabularyPageTexts::kRulesDescription.text();
}

QString VocabularyTexts::draftNotice() const {
    return VocabularyPageTexts::kDraftNotice.text();
}

QString VocabularyTexts::addRuleLabel() const {
    return VocabularyPageTexts::kAddRule.text();
}

QString VocabularyTexts::rulesEmptyText() const {
    return VocabularyPageTexts::kRulesEmpty.text();
}

QString VocabularyTexts::orderNote() const {
    return VocabularyPageTexts::kOrderNote.text();
}

QString VocabularyTexts::previewTitle() const {
    return VocabularyPageTexts::kPreviewTitle.text();
}

QString VocabularyTexts::previewPlaceholder() const {
    return VocabularyPageTexts::kPreviewPlaceholder.text();
}

QString VocabularyTexts::tipsTitle() const {
    return VocabularyPageTexts::kTipsTitle.text();
}

// The tips come as pairs, a name and its description under the same stem; a further tip needs both
// getters, since no list ties them together.
QString VocabularyTexts::tipNames() const {
    return VocabularyPageTexts::kTipNames.text();
}

QString VocabularyTexts::tipNamesDescription() const {
    return VocabularyPageTexts::kTipNamesDescription.text();
}

QString VocabularyTexts::tipTechnical() const {
    return VocabularyPageTexts::kTipTechnical.text();
}

QString VocabularyTexts::tipTechnicalDescription() const {
    return VocabularyPageTexts::kTipTechnicalDescription.text();
}

QString VocabularyTexts::tipBrands() const {
    return VocabularyPageTexts::kTipBrands.text();
}

QString VocabularyTexts::tipBrandsDescription() const {
    return VocabularyPageTexts::kTipBrandsDescription.text();
}

QString VocabularyTexts::warningText() const {
    return VocabularyPageTexts::kWarning.text();
}

QString VocabularyTexts::wordLimitTitle() const {
    return VocabularyPageTexts::kWordLimitTitle.text();
}

// Returned exactly as the constant gives it: no count or limit is filled in here, and the limit
// itself is not checked in this class.
QString VocabularyTexts::wordLimitMessage() const {
    return VocabularyPageTexts::kWordLimitMessage.text();
}

// Comes from a function of the page's texts and not from a constant, hence no text() call.
QString VocabularyTexts::addWordLabel() const {
    return VocabularyPageTexts::addWordButtonLabel();
}
