#include "meeting/store/MeetingTranscriptData.h"

#include "core/StoredJson.h"
#include "meeting/store/MeetingStoredDates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

using namespace StoredJson;
using namespace Qt::StringLiterals;

namespace {

template <typename T>
QList<T> readManifestList(const QJsonObject& object, QStringView key) {
    QList<T> items;
    if (const std::optional<QJsonArray> array = readArray(object, key)) {
        for (const QJsonValue& value : *array) {
            if (!value.isObject())
                throw StoredJsonError(key.toString(), u"not an object"_s);
            items.append(T::fromJson(value.toObject()));
        }
    }
    return items;
}

template <typename T>
QJsonArray manifestListJson(const QList<T>& items) {
    QJsonArray array;
    for (const T& item : items)
        array.append(item.toJson());
    return array;
}

// Every number the record holds, nested ones included (the echo record's
// times): Qt's writer turns a non-finite one into null.
void refuseNonFiniteNumbers(const QJsonValue& value, const QString& where) {
    if (value.isDouble() && !std::isfinite(value.toDouble()))
        throw StoredJsonError(where, u"not a finite number"_s);
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            refuseNonFiniteNumbers(element, where);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            refuseNonFiniteNumbers(it.value(), it.key());
    }
}

QJsonObject manifestObject(const QByteArray& bytes) {
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        throw StoredJsonError(u"manifest"_s, u"not a JSON object"_s);
    return document.object();
}

} // namespace

MeetingTranscriptData MeetingTranscriptData::fromTranscript(const MeetingTranscript& transcript) {
    MeetingTranscriptData data;
    data.version = kMeetingManifestVersion;
    data.sessionID = transcript.sessionID;
    data.contentRevision = transcript.contentRevision;
    data.meetingName = transcript.meetingName;
    data.appName = transcript.appName;
    data.sourceURL = transcript.sourceURL;
    data.startDate = transcript.startDate;
    data.endDate = transcript.endDate;
    data.hasMicTrack = transcript.hasMicTrack || transcript.micAudioURL.has_value();
    data.notes = transcript.notes;
    data.segments = transcript.segments;
    data.markers = transcript.markers;
    data.attendees = transcript.attendees;
    data.summary = transcript.summary;
    data.echoSuppression = transcript.echoSuppression;
    return data;
}

QJsonObject MeetingTranscriptData::toJson() const {
    QJsonObject object;
    put(object, u"version", version);
    put(object, u"sessionID", sessionID);
    put(object, u"contentRevision", contentRevision);
    put(object, u"meetingName", meetingName);
    putOptional(object, u"appName", appName);
    putOptional(object, u"sourceURL", sourceURL);
    MeetingStoredDates::put(object, u"startDate", startDate);
    if (endDate)
        MeetingStoredDates::put(object, u"endDate", *endDate);
    put(object, u"hasMicTrack", hasMicTrack);
    put(object, u"notes", notes);
    put(object, u"segments", manifestListJson(segments));
    put(object, u"markers", manifestListJson(markers));
    QJsonArray people;
    for (const QString& attendee : attendees)
        people.append(attendee);
    put(object, u"attendees", people);
    putOptional(object, u"summary", summary);
    if (echoSuppression) {
        const QJsonObject echo = echoSuppression->toJson();
        refuseNonFiniteNumbers(echo, u"echoSuppression"_s);
        put(object, u"echoSuppression", echo);
    }
    return object;
}

MeetingTranscriptData MeetingTranscriptData::fromJson(const QJsonObject& object) {
    MeetingTranscriptData data;
    data.version = readInt64(object, u"version").value_or(1);
    data.sessionID = requireUuid(object, u"sessionID");
    data.contentRevision = readInt64(object, u"contentRevision").value_or(0);
    data.meetingName = requireString(object, u"meetingName");
    data.appName = readString(object, u"appName");
    data.sourceURL = readString(object, u"sourceURL");
    data.startDate = MeetingStoredDates::require(object, u"startDate");
    data.endDate = MeetingStoredDates::read(object, u"endDate");
    data.hasMicTrack = readBool(object, u"hasMicTrack").value_or(false);
    data.notes = readString(object, u"notes").value_or(QString());
    data.segments = readManifestList<TranscriptSegment>(object, u"segments");
    data.markers = readManifestList<MeetingMarker>(object, u"markers");
    if (const std::optional<QJsonArray> people = readArray(object, u"attendees")) {
        for (const QJsonValue& value : *people) {
            if (!value.isString())
                throw StoredJsonError(u"attendees"_s, u"not a string"_s);
            data.attendees.append(value.toString());
        }
    }
    data.summary = readString(object, u"summary");
    if (const std::optional<QJsonObject> echo = readObject(object, u"echoSuppression"))
        data.echoSuppression = MeetingEchoSuppressionRecord::fromJson(*echo);
    return data;
}

QByteArray MeetingTranscriptData::encoded() const {
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}

MeetingTranscriptData MeetingTranscriptData::decoded(const QByteArray& bytes) {
    return fromJson(manifestObject(bytes));
}

MeetingManifestHeader MeetingManifestHeader::fromJson(const QJsonObject& object) {
    return {requireUuid(object, u"sessionID"), readInt64(object, u"contentRevision").value_or(0)};
}

MeetingManifestHeader MeetingManifestHeader::decoded(const QByteArray& bytes) {
    return fromJson(manifestObject(bytes));
}
