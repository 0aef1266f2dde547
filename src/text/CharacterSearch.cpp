#include "text/CharacterSearch.h"

#include "core/GraphemeClusters.h"
#include "text/TextCharacters.h"
#include "text/UnicodeNormalization.h"

namespace {

bool isAsciiCharacter(QStringView character) {
    for (const QChar unit : character) {
        if (unit.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Most comparison forms are one code unit; comparing those inline keeps a
// search from calling out to Qt's string comparison for every character.
bool sameForm(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    if (a.size() == 1)
        return a.front() == b.front();
    return a == b;
}

} // namespace

CharacterSearch::CharacterSearch(QStringView text, CaseRule caseRule)
    : m_caseRule(caseRule), m_forms(comparisonForms(text, caseRule)) {}

CharacterSearch::ComparisonForms CharacterSearch::comparisonForms(QStringView text, CaseRule caseRule) {
    const bool foldCase = caseRule == CaseRule::ignoringCase;
    ComparisonForms forms;
    forms.buffer.reserve(text.size());
    forms.bounds.append(0);
    for (const QStringView character : graphemeClusters(text)) {
        // ASCII needs neither normalisation nor ICU's case folding, which
        // keeps the common case free of allocations.
        if (isAsciiCharacter(character)) {
            for (const QChar unit : character) {
                const char16_t c = unit.unicode();
                forms.buffer.append(QChar(foldCase && c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c));
            }
        } else {
            const QString composed = normalizedNFC(character);
            forms.buffer.append(foldCase ? caseFoldedInRootLocale(composed) : composed);
        }
        forms.bounds.append(forms.buffer.size());
    }
    return forms;
}

std::optional<CharacterRange> CharacterSearch::find(QStringView needle, qsizetype from) const {
    const qsizetype n = m_forms.count();
    if (needle.isEmpty() || from < 0 || from > n)
        return std::nullopt;
    const ComparisonForms pattern = comparisonForms(needle, m_caseRule);
    const qsizetype m = pattern.count();

    // Knuth–Morris–Pratt over characters: a needle that is not in the text
    // costs one pass over the rest of the text, never one per start.
    QList<qsizetype> border(m, 0);
    for (qsizetype i = 1, k = 0; i < m; ++i) {
        while (k > 0 && !sameForm(pattern.at(i), pattern.at(k)))
            k = border[k - 1];
        if (sameForm(pattern.at(i), pattern.at(k)))
            ++k;
        border[i] = k;
    }
    for (qsizetype i = from, k = 0; i < n; ++i) {
        while (k > 0 && !sameForm(m_forms.at(i), pattern.at(k)))
            k = border[k - 1];
        if (sameForm(m_forms.at(i), pattern.at(k)))
            ++k;
        if (k == m)
            return CharacterRange{i + 1 - m, i + 1};
    }
    return std::nullopt;
}
