#pragma once

#include "library/projection/SpeakerPieces.h"
#include "text/CharacterRange.h"

#include <QList>
#include <QString>

#include <optional>

// The note's timestamped lines rewritten around an edit of its displayed
// text: lines outside the edit are copied as stored, changed lines keep their
// times, typed text gets estimated times and text that replaced lines takes
// over theirs. `editedRange` is the stretch of `oldText` (in user-perceived
// characters) that the editor replaced, when it knows it; a range that does
// not fit the texts is ignored. Nothing when the patch cannot be made or does
// not pass its own check, and the caller rebuilds the lines instead. Pure but
// for one "[Projection]" log line; any thread.
std::optional<QString> localTimelinePatch(const QString& oldText, const QString& storedLines, const QString& newText,
                                          const std::optional<CharacterRange>& editedRange,
                                          const SpeakerPieceProvider& speakerPieces = {});
