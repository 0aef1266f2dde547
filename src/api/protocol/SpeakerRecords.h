#pragma once

#include "api/protocol/HistoryRecords.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The records of "speakers.run": what a client asks for and the note's
// transcript arranged by speaker that it gets back.

// Which note, how many speakers (none: the run finds the number itself) and
// whether a note that already has speaker labels is run again. The count's
// range is the method's to check, so that a count of 9 is refused with its
// own message rather than read as missing params.
struct SpeakersRunParams {
    QString id;
    std::optional<qint64> count;
    std::optional<bool> replace;

    // The speaker counts a run can be asked for.
    static constexpr qint64 kFewestSpeakers = 2;
    static constexpr qint64 kMostSpeakers = 8;

    bool operator==(const SpeakersRunParams&) const = default;

    QJsonObject toJson() const;
    // None when `id` is missing or not text, or `count` or `replace` holds
    // a value of the wrong type; unknown keys are ignored.
    static std::optional<SpeakersRunParams> fromJson(const QJsonValue& value);
};

enum class SpeakersOutcome {
    // A run finished and labelled the note.
    identified,
    // The note had speaker labels and nothing was run.
    alreadyIdentified,
};

QString speakersOutcomeRawText(SpeakersOutcome outcome);
std::optional<SpeakersOutcome> speakersOutcomeFromRaw(QStringView raw);

struct SpeakersRunResult {
    QString id;
    SpeakersOutcome outcome = SpeakersOutcome::identified;
    qint64 speakerCount = 0;
    QString text;
    QList<SpeakerTurnInfo> turns;

    bool operator==(const SpeakersRunResult&) const = default;

    // The number of different speaker names among the turns.
    static qint64 distinctSpeakerCount(const QList<SpeakerTurnInfo>& turns);

    QJsonObject toJson() const;
    static std::optional<SpeakersRunResult> fromJson(const QJsonValue& value);
};
