/*
 * Stores a speaker reassignment as two required strings and hashes it over the same two fields
 * that equality compares.
 */
#include "library/record/SpeakerLabelOverride.h"

#include "core/StoredJson.h"

QJsonObject SpeakerLabelOverride::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"segmentKey", segmentKey);
    StoredJson::put(object, u"speakerId", speakerId);
    return object;
}

SpeakerLabelOverride SpeakerLabelOverride::fromJson(const QJsonObject& object) {
    SpeakerLabelOverride labelOverride;
    labelOverride.segmentKey = StoredJson::requireString(object, u"segmentKey");
    labelOverride.speakerId = StoredJson::requireString(object, u"speakerId");
    return labelOverride;
}

// The first hash seeds the second, so swapping the texts of segmentKey and speakerId generally
// gives a different result.
std::size_t qHash(const SpeakerLabelOverride& labelOverride, std::size_t seed) noexcept {
    seed = qHash(labelOverride.segmentKey, seed);
    return qHash(labelOverride.speakerId, seed);
}
