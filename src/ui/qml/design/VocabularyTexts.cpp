#include "ui/qml/design/VocabularyTexts.h"

#include "ui/design/VocabularyKitTexts.h"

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

QString VocabularyTexts::okText() const {
    return VocabularyKitTexts::kFileAlertOK.text();
}

QString VocabularyTexts::removeWordLabel(const QString& word) const {
    return VocabularyKitTexts::kDeleteWord.text() + u", "_s + word;
}
