#pragma once

#include "text/TranscriptTranslationMap.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The translation shown under each of the detail page's paragraphs. The
// note's translation follows the paragraphs of the note's text, which need
// not be the page's paragraphs (those are built from the timed lines), so
// the page's paragraphs are placed in the note's text and each takes the
// translation of the text paragraph it stands in, shared by sentences
// between the page's paragraphs of one text paragraph. Pure; any thread.

// One page paragraph as the map takes it: its id, its text and the texts of
// its timed segments in order.
using ParagraphTranslationUnit = TranscriptTranslationMap::Unit<int>;

// A page paragraph that shares a translated chunk, weighted by the length
// of its text.
struct WeightedTranslationUnit {
    int id = 0;
    qint64 weight = 0;

    bool operator==(const WeightedTranslationUnit&) const = default;
};

// Paragraph id to translated text; a paragraph without an entry shows no
// translation. When the page has as many paragraphs as the note's text and
// the translation, they are paired by position; otherwise each paragraph is
// found in the note's text by the start of its first segments, ignoring
// case, searching forward from where the previous one was found, and one
// that is not found is logged and gets nothing.
QHash<int, QString> alignTranslationToParagraphs(const std::optional<QString>& translation,
                                                 const QString& sourceText,
                                                 const QList<ParagraphTranslationUnit>& units);

// Shares one translated chunk among the paragraphs, in order, by whole
// sentences in proportion to their weights, every paragraph at least one;
// with fewer sentences than paragraphs, or no weight, the first paragraph
// takes it all. Entries are added to `map`.
void distributeTranslationBySentences(const QString& chunk, const QList<WeightedTranslationUnit>& units,
                                      QHash<int, QString>& map);
