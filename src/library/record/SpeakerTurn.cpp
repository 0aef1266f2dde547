#include "library/record/SpeakerTurn.h"

#include "core/StoredJson.h"
#include "library/record/SpeakerTimeHash.h"

QJsonObject SpeakerTurn::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"id", id);
    StoredJson::put(object, u"speakerId", speakerId);
    StoredJson::put(object, u"startTime", startTime);
    StoredJson::put(object, u"endTime", endTime);
    return object;
}

SpeakerTurn SpeakerTurn::fromJson(const QJsonObject& object) {
    SpeakerTurn turn;
    turn.id = StoredJson::requireUuid(object, u"id");
    turn.speakerId = StoredJson::requireString(object, u"speakerId");
    turn.startTime = StoredJson::requireDouble(object, u"startTime");
    turn.endTime = StoredJson::requireDouble(object, u"endTime");
    return turn;
}

std::size_t qHash(const SpeakerTurn& turn, std::size_t seed) noexcept {
    seed = qHash(turn.id, seed);
    seed = qHash(turn.speakerId, seed);
    seed = qHashSpeakerTime(turn.startTime, seed);
    return qHashSpeakerTime(turn.endTime, seed);
}
