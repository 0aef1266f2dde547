#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// A note's stored translation read as paragraphs, and the sentence pieces
// that a translated paragraph is shared out by when several pieces of the
// transcript stand under one source paragraph. Positions and indices count
// user-perceived characters. Pure functions; any thread.
namespace TranscriptTranslationMap {

// One piece of the transcript that a translation is aligned to: its key in
// the result (the detail page uses paragraph ids, the speaker view row ids),
// its whole text and the texts of its timed segments in transcript order.
template <typename Id>
struct Unit {
    Id id{};
    QString text;
    QStringList segmentTexts;

    bool operator==(const Unit&) const = default;
};

// The stored translation's paragraphs, in order. A JSON array of strings is
// taken element by element, as stored (blanks kept); any other text is split
// at U+2029 when it holds one, else at each blank line ("\n\n"), the parts
// untrimmed and empty parts kept. No text, or an empty one, has none.
QStringList paragraphs(const std::optional<QString>& translation);

// The text cut into sentences, in order. A sentence ends after "。", "！" or
// "？", and after ".", "!" or "?" that stands alone (no such mark on either
// side) and is followed by a blank, a line feed or the end of the text; with
// checkAbbreviations, a full stop that ends an abbreviation or an initial
// ends none. Pieces are not trimmed: joined, they give the text back, except
// that a tail of whitespace is dropped and a text with no sentence end comes
// back trimmed as its only piece. A tail without an end mark belongs to the
// sentence before it.
QStringList sentences(QStringView text, bool checkAbbreviations);

// Whether the full stop at `fullStopIndex` of the characters ends an
// abbreviation: the letters and full stops right before it, lower-cased,
// are one of abbreviations(), or are a single upper-case letter.
bool isAbbreviation(const QList<QStringView>& characters, qsizetype fullStopIndex);

// The lower-case words whose full stop ends no sentence ("mr", "dr", "e.g"…).
const QSet<QString>& abbreviations();

} // namespace TranscriptTranslationMap
