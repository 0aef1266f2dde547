#pragma once

#include "text/CharacterRange.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// A text prepared for forward searches by user-perceived characters: a match
// starts and ends on character boundaries, and canonically equivalent
// characters match ("é" precomposed or as "e" and a combining accent). With
// ignoringCase, characters also match when they differ only by case (full
// case folding of each character, no locale's rules). The text is split and
// its comparison forms made once, so many searches over it stay cheap; each
// search is linear in the text searched and the needle. Pure; any thread.
class CharacterSearch {
public:
    enum class CaseRule { exact, ignoringCase };

    CharacterSearch(QStringView text, CaseRule caseRule);

    qsizetype characterCount() const { return m_forms.count(); }

    // The first occurrence of the needle whose start is at or after the
    // character position `from`, as a range of the text's characters. An
    // empty needle, or a `from` outside the text, finds nothing.
    std::optional<CharacterRange> find(QStringView needle, qsizetype from) const;

private:
    // Each character's comparison form, one after the other in one buffer:
    // character i's form runs from bounds[i] to bounds[i + 1].
    struct ComparisonForms {
        QString buffer;
        QList<qsizetype> bounds;

        qsizetype count() const { return bounds.size() - 1; }
        QStringView at(qsizetype index) const {
            return QStringView(buffer).sliced(bounds[index], bounds[index + 1] - bounds[index]);
        }
    };
    static ComparisonForms comparisonForms(QStringView text, CaseRule caseRule);

    CaseRule m_caseRule;
    ComparisonForms m_forms;
};
