#include "ui/vocabulary/VocabularyWords.h"

namespace {

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029: return true;
    default: return false;
    }
}

bool isSpaceOrTab(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

QString trimmedOfSpaces(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text.at(start)))
        ++start;
    while (end > start && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.sliced(start, end - start);
}

QStringList vocabularyWordsOf(const QString& storedText) {
    QStringList words;
    qsizetype pieceStart = 0;
    const auto takePiece = [&](qsizetype end) {
        const QString word = trimmedOfSpaces(storedText.sliced(pieceStart, end - pieceStart));
        if (!word.isEmpty())
            words.append(word);
    };
    // A CR LF pair is one break; since empty pieces are dropped anyway,
    // splitting at each character of it gives the same words.
    for (qsizetype i = 0; i < storedText.size(); ++i) {
        if (!isLineBreak(storedText.at(i)))
            continue;
        takePiece(i);
        pieceStart = i + 1;
    }
    takePiece(storedText.size());
    return words;
}
