#pragma once

#include "library/projection/DiarizationManagerAlignedSegment.h"
#include "library/record/SpeakerTurn.h"
#include "speakers/alignment/DiarizationManagerSpeakerBlock.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// Which number a diarized speaker has, what text stands for a speaker, and
// where one speaker's run of pieces begins and ends. Pure; any thread.

// The local user's microphone track and the remote speech no diarized
// speaker clearly owns; neither is ever numbered.
inline constexpr QStringView kLocalUserSpeakerId = u"__mq_me";
inline constexpr QStringView kUncertainRemoteSpeakerId = u"__mq_others";

// Diarized ids numbered 1, 2, ... by first appearance in time (equal starts
// in stored order).
QHash<QString, int> speakerNumbering(const QList<SpeakerTurn>& turns);

// The user's name for the id when it has a non-empty one, else the built-in
// label; a numbered label for an id the numbering lacks carries 0.
QString speakerDisplayLabel(const std::optional<QString>& speakerId, const QHash<QString, int>& numbering,
                            const std::optional<QMap<QString, QString>>& speakerNames);

// Consecutive pieces of one speaker (absent equal to absent) as one block.
QList<DiarizationManagerSpeakerBlock>
mergeAdjacentSpeakerBlocks(const QList<DiarizationManagerAlignedSegment>& pieces);

// Whole seconds, truncated: "m:ss" below an hour, "h:mm:ss" from one. A time
// that is negative or not finite reads as 0:00.
QString formatClockDuration(double seconds);
