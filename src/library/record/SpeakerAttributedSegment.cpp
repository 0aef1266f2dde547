/*
 * Converts transcript segments to and from JSON and hashes them. One pair of templates, putFields
 * and fromFields, holds the key names and field order for both the QJsonObject route and the
 * faster text-based one, so the two forms cannot drift apart. toJson and fromJson are thin
 * wrappers over that pair. A field added to the struct has to be added to both templates and to
 * qHash.
 */
#include "library/record/SpeakerAttributedSegment.h"

#include "core/RawText.h"
#include "core/PlainJsonObject.h"
#include "core/StoredJson.h"
#include "core/StoredJsonText.h"
#include "library/record/SpeakerTimeHash.h"

using namespace Qt::Literals::StringLiterals;

QString speakerSegmentOriginRawText(SpeakerAttributedSegment::Origin origin) {
    switch (origin) {
    case SpeakerAttributedSegment::Origin::microphone: return u"microphone"_s;
    case SpeakerAttributedSegment::Origin::system: return u"system"_s;
    }
    return {};
}

// Reading goes back through speakerSegmentOriginRawText, so each spelling is written once. A new
// enumerator must also join this candidate list, or its stored text would not be recognised.
std::optional<SpeakerAttributedSegment::Origin> speakerSegmentOriginFromRaw(QStringView raw) {
    return valueFromRawText<SpeakerAttributedSegment::Origin>({SpeakerAttributedSegment::Origin::microphone,
                                                               SpeakerAttributedSegment::Origin::system},
                                                              raw, speakerSegmentOriginRawText);
}

template <typename Object>
void SpeakerAttributedSegment::putFields(Object& object) const {
    StoredJson::put(object, u"id", id);
    StoredJson::put(object, u"speakerId", speakerId);
    StoredJson::put(object, u"origin", speakerSegmentOriginRawText(origin));
    StoredJson::put(object, u"text", text);
    StoredJson::put(object, u"startTime", startTime);
    StoredJson::put(object, u"endTime", endTime);
}
// The template bodies live in this file, so other files can link only against the object types
// instantiated here; a further type needs its own line.
template void SpeakerAttributedSegment::putFields(QJsonObject&) const;
template void SpeakerAttributedSegment::putFields(StoredJsonText::Object&) const;

QJsonObject SpeakerAttributedSegment::toJson() const {
    QJsonObject object;
    putFields(object);
    return object;
}

template <typename Object>
SpeakerAttributedSegment SpeakerAttributedSegment::fromFields(const Object& object) {
    SpeakerAttributedSegment segment;
    segment.id = StoredJson::requireUuid(object, u"id");
    segment.speakerId = StoredJson::requireString(object, u"speakerId");
    const std::optional<Origin> origin = StoredJson::readEnum<Origin>(object, u"origin", speakerSegmentOriginFromRaw);
    // An empty result must not fall back to the struct's default of microphone, which would
    // attribute the piece to the wrong track.
    if (!origin)
        throw StoredJsonError(u"origin"_s, u"missing"_s);
    segment.origin = *origin;
    segment.text = StoredJson::requireString(object, u"text");
    segment.startTime = StoredJson::requireDouble(object, u"startTime");
    segment.endTime = StoredJson::requireDouble(object, u"endTime");
    return segment;
}
template SpeakerAttributedSegment SpeakerAttributedSegment::fromFields(const QJsonObject&);
template SpeakerAttributedSegment SpeakerAttributedSegment::fromFields(const PlainJsonObject&);

SpeakerAttributedSegment SpeakerAttributedSegment::fromJson(const QJsonObject& object) {
    return fromFields(object);
}

std::size_t qHash(const SpeakerAttributedSegment& segment, std::size_t seed) noexcept {
    seed = qHash(segment.id, seed);
    seed = qHash(segment.speakerId, seed);
    seed = qHash(speakerSegmentOriginRawText(segment.origin), seed);
    seed = qHash(segment.text, seed);
    // 0.0 == -0.0 holds in the defaulted operator==, so times need the folding hash to keep equal
    // segments on equal hashes.
    seed = qHashSpeakerTime(segment.startTime, seed);
    return qHashSpeakerTime(segment.endTime, seed);
}
