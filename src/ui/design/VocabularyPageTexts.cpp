/*
 * Trims placeholder punctuation from both ends of a text to make a label.
 */
#include "ui/design/VocabularyPageTexts.h"

namespace VocabularyPageTexts {

QString addWordButtonLabel() {
    return placeholderAsLabel(kAddLabel.text());
}

QString placeholderAsLabel(const QString& text) {
    const auto isEdge = [](QChar c) { return c == u'.' || c == u'\u2026' || c == u'\u3002' || c == u' '; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    // The begin < end bound lets a text of edge characters alone end as an empty label; stops
    // inside the text stay.
    while (begin < end && isEdge(text.at(begin)))
        ++begin;
    while (end > begin && isEdge(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace VocabularyPageTexts
