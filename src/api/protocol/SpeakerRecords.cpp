/*
 * Carries the params and the result of a speaker run to JSON and back, and maps the outcome to its
 * wire text. The result's reader goes through the outcome mapping and the list reader for the
 * turns, so an unknown outcome or a single bad turn leaves no result at all. The count of distinct
 * speakers is a separate helper that the readers and writers do not call.
 */
#include "api/protocol/SpeakerRecords.h"

#include "api/protocol/RecordJson.h"
#include "core/StoredJson.h"

#include <QJsonArray>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

QJsonObject SpeakersRunParams::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"id", id);
    StoredJson::putOptional(object, u"count", count);
    StoredJson::putOptional(object, u"replace", replace);
    return object;
}

std::optional<SpeakersRunParams> SpeakersRunParams::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<SpeakersRunParams>(value, [](const QJsonObject& object) {
        SpeakersRunParams params;
        params.id = StoredJson::requireString(object, u"id");
        // Both optional fields stay unset when absent, so the caller can tell "not given" from an
        // explicit value such as false.
        params.count = StoredJson::readInt64(object, u"count");
        params.replace = StoredJson::readBool(object, u"replace");
        return params;
    });
}

QString speakersOutcomeRawText(SpeakersOutcome outcome) {
    switch (outcome) {
    case SpeakersOutcome::identified:
        return u"identified"_s;
    case SpeakersOutcome::alreadyIdentified:
        return u"alreadyIdentified"_s;
    }
    // Reached only by a value outside the enumerators; without it such a value would run off the
    // end of the function.
    return u"identified"_s;
}

std::optional<SpeakersOutcome> speakersOutcomeFromRaw(QStringView raw) {
    // Compares with the writer's own texts, so each spelling stands in one place. A new outcome
    // must be added to this list too, or its text is written but never read back.
    for (const SpeakersOutcome outcome : {SpeakersOutcome::identified, SpeakersOutcome::alreadyIdentified}) {
        if (raw == speakersOutcomeRawText(outcome))
            return outcome;
    }
    return std::nullopt;
}

qint64 SpeakersRunResult::distinctSpeakerCount(const QList<SpeakerTurnInfo>& turns) {
    // Names are compared exactly: turns by "A", "B", "A" give 2, "a" and "A" count as two, and an
    // empty list gives 0.
    QSet<QString> speakers;
    for (const SpeakerTurnInfo& turn : turns)
        speakers.insert(turn.speaker);
    return speakers.size();
}

QJsonObject SpeakersRunResult::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"id", id);
    StoredJson::put(object, u"outcome", speakersOutcomeRawText(outcome));
    StoredJson::put(object, u"speakerCount", speakerCount);
    StoredJson::put(object, u"text", text);
    StoredJson::put(object, u"turns", RecordJson::writeList(turns));
    return object;
}

std::optional<SpeakersRunResult> SpeakersRunResult::fromJson(const QJsonValue& value) {
    // The return type is spelled out because the body returns both nullopt and a result, from
    // which no single type could be deduced.
    return RecordJson::readWhole<SpeakersRunResult>(
        value, [](const QJsonObject& object) -> std::optional<SpeakersRunResult> {
        SpeakersRunResult result;
        result.id = StoredJson::requireString(object, u"id");
        const std::optional<SpeakersOutcome> outcome =
            StoredJson::readEnum<SpeakersOutcome>(object, u"outcome", speakersOutcomeFromRaw);
        if (!outcome)
            return std::nullopt;
        result.outcome = *outcome;
        // Taken from the record as sent, not recounted from the turns.
        result.speakerCount = StoredJson::requireInt64(object, u"speakerCount");
        result.text = StoredJson::requireString(object, u"text");
        result.turns = RecordJson::requireList<SpeakerTurnInfo>(object, u"turns");
        return result;
    });
}
