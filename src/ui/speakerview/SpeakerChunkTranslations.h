#pragma once

#include "speakers/alignment/DiarizationManagerSpeakerBlock.h"
#include "text/TranscriptTranslationMap.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The stored translation shared out over pieces of a note's text. Pure; any
// thread.
namespace TranscriptTranslationMap {

// Unit id to its translation. The units are found in the source text in
// order, each piece searched forward from the previous match (exact case,
// canonically equivalent characters match); a unit with a piece that is
// missing, or with words of the text between its pieces and the ones before,
// is not usable, nor is the unit before such words. Source paragraphs (split
// at blank lines) pair by position with the translated ones; a unit that
// holds a whole paragraph takes its whole translation, one that shares it
// takes its own sentences when source and translation have as many, and
// gets nothing at all when they do not. A unit's pieces join with "\n";
// units that get nothing are absent.
QHash<QString, QString> translationsByUnit(const std::optional<QString>& translation, const QString& sourceText,
                                           const QList<Unit<QString>>& units);

} // namespace TranscriptTranslationMap

// The translation under each row of the speaker view, keyed by chunk id:
// one unit per chunk of eight pieces, placed in the note's displayed text.
QHash<QString, QString> speakerChunkTranslations(const QList<DiarizationManagerSpeakerBlock>& blocks,
                                                 const std::optional<QString>& translatedText, const QString& text);
