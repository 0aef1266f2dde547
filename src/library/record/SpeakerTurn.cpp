/*
 * Converts speaker turns to and from JSON and hashes them. putFields and fromFields carry the keys
 * for both object types, while toJson and fromJson only forward to them with a QJsonObject. Writer
 * and reader must name the same keys, since reading requires each one.
 */
#include "library/record/SpeakerTurn.h"

#include "core/PlainJsonObject.h"
#include "core/StoredJson.h"
#include "core/StoredJsonText.h"
#include "library/record/SpeakerTimeHash.h"

template <typename Object>
void SpeakerTurn::putFields(Object& object) const {
    StoredJson::put(object, u"id", id);
    StoredJson::put(object, u"speakerId", speakerId);
    StoredJson::put(object, u"startTime", startTime);
    StoredJson::put(object, u"endTime", endTime);
}
// Instantiated here because the body is not in the header; callers using another object type would
// fail to link.
template void SpeakerTurn::putFields(QJsonObject&) const;
template void SpeakerTurn::putFields(StoredJsonText::Object&) const;

QJsonObject SpeakerTurn::toJson() const {
    QJsonObject object;
    putFields(object);
    return object;
}

template <typename Object>
SpeakerTurn SpeakerTurn::fromFields(const Object& object) {
    SpeakerTurn turn;
    turn.id = StoredJson::requireUuid(object, u"id");
    turn.speakerId = StoredJson::requireString(object, u"speakerId");
    turn.startTime = StoredJson::requireDouble(object, u"startTime");
    turn.endTime = StoredJson::requireDouble(object, u"endTime");
    return turn;
}
template SpeakerTurn SpeakerTurn::fromFields(const QJsonObject&);
template SpeakerTurn SpeakerTurn::fromFields(const PlainJsonObject&);

SpeakerTurn SpeakerTurn::fromJson(const QJsonObject& object) {
    return fromFields(object);
}

std::size_t qHash(const SpeakerTurn& turn, std::size_t seed) noexcept {
    seed = qHash(turn.id, seed);
    seed = qHash(turn.speakerId, seed);
    // Folds -0.0 into 0.0, which compare equal, so that equal turns land in the same hash bucket.
    seed = qHashSpeakerTime(turn.startTime, seed);
    return qHashSpeakerTime(turn.endTime, seed);
}
