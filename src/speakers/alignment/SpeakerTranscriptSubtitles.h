#pragma once

#include "library/projection/DiarizationManagerAlignedSegment.h"
#include "library/record/SpeakerTurn.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// A note's speaker-attributed transcript as a WebVTT document, one voice tag
// per cue naming the cue's speaker. `pieces` are the note's aligned pieces
// with its corrections applied, in transcript order; `turns` number the
// speakers. Empty when there are no pieces. Pure; any thread.
QString formatSpeakerTranscript(const QList<DiarizationManagerAlignedSegment>& pieces, const QList<SpeakerTurn>& turns,
                                const std::optional<QMap<QString, QString>>& speakerNames, bool isMeeting);
