#include "meeting/store/MeetingTranscript.h"

#include "core/StoredJson.h"
#include "meeting/store/MeetingStoredDates.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace StoredJson;
using namespace Qt::StringLiterals;

namespace {

template <typename T, typename Read>
QList<T> readList(const QJsonObject& object, QStringView key, Read read) {
    QList<T> items;
    if (const std::optional<QJsonArray> array = readArray(object, key)) {
        for (const QJsonValue& value : *array) {
            if (!value.isObject())
                throw StoredJsonError(key.toString(), QStringLiteral("not an object"));
            items.append(read(value.toObject()));
        }
    }
    return items;
}

template <typename T>
QJsonArray listJson(const QList<T>& items) {
    QJsonArray array;
    for (const T& item : items)
        array.append(item.toJson());
    return array;
}

void putFileURL(QJsonObject& object, QStringView key, const std::optional<QString>& path) {
    if (path)
        put(object, key, QUrl::fromLocalFile(*path).toString(QUrl::FullyEncoded));
}

// A file URL gives its path; a bare path is taken as it is.
std::optional<QString> readFileURL(const QJsonObject& object, QStringView key) {
    const std::optional<QString> text = readString(object, key);
    if (!text)
        return std::nullopt;
    if (!text->startsWith(QStringLiteral("file:")))
        return text;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        throw StoredJsonError(key.toString(), QStringLiteral("not a file URL"));
    return url.toLocalFile();
}

} // namespace

QJsonArray meetingSentencesJson(const QList<MeetingTimedSentence>& sentences) {
    return listJson(sentences);
}

std::optional<QList<MeetingTimedSentence>> readMeetingSentences(const QJsonObject& object, QStringView key) {
    if (!readArray(object, key))
        return std::nullopt;
    return readList<MeetingTimedSentence>(object, key, MeetingTimedSentence::fromJson);
}

QJsonObject MeetingTimedSentence::toJson() const {
    QJsonObject object;
    put(object, u"text", text);
    put(object, u"start", startTime);
    put(object, u"end", endTime);
    return object;
}

MeetingTimedSentence MeetingTimedSentence::fromJson(const QJsonObject& object) {
    return {requireString(object, u"text"), requireDouble(object, u"start"), requireDouble(object, u"end")};
}

QJsonObject SpeakerLabel::toJson() const {
    QJsonObject payload;
    if (kind == Kind::remote)
        putOptional(payload, u"name", name);
    QJsonObject object;
    put(object, kind == Kind::me ? u"me" : u"remote", payload);
    return object;
}

SpeakerLabel SpeakerLabel::fromJson(const QJsonObject& object) {
    if (object.size() != 1)
        throw StoredJsonError(QStringLiteral("speaker"), QStringLiteral("not one speaker case"));
    if (readObject(object, u"me"))
        return me();
    if (const std::optional<QJsonObject> remotePayload = readObject(object, u"remote"))
        return remote(readString(*remotePayload, u"name"));
    throw StoredJsonError(QStringLiteral("speaker"), QStringLiteral("unknown speaker case"));
}

TranscriptSegment TranscriptSegment::normalizedSentences() const {
    const auto clamp = [](double value) { return value < 0 ? 0.0 : value; };
    TranscriptSegment copy = *this;
    copy.startTime = clamp(startTime);
    copy.endTime = clamp(endTime);
    if (copy.sentences) {
        for (MeetingTimedSentence& sentence : *copy.sentences) {
            sentence.startTime = clamp(sentence.startTime);
            sentence.endTime = clamp(sentence.endTime);
        }
    }
    return copy;
}

QJsonObject TranscriptSegment::toJson() const {
    QJsonObject object;
    put(object, u"id", id);
    put(object, u"speaker", speaker.toJson());
    put(object, u"startTime", startTime);
    put(object, u"endTime", endTime);
    put(object, u"text", text);
    if (sentences)
        put(object, u"sentences", meetingSentencesJson(*sentences));
    return object;
}

TranscriptSegment TranscriptSegment::fromJson(const QJsonObject& object) {
    TranscriptSegment segment;
    segment.id = requireUuid(object, u"id");
    const std::optional<QJsonObject> speaker = readObject(object, u"speaker");
    if (!speaker)
        throw StoredJsonError(QStringLiteral("speaker"), QStringLiteral("missing"));
    segment.speaker = SpeakerLabel::fromJson(*speaker);
    segment.startTime = requireDouble(object, u"startTime");
    segment.endTime = requireDouble(object, u"endTime");
    segment.text = requireString(object, u"text");
    segment.sentences = readMeetingSentences(object, u"sentences");
    return segment;
}

QString MeetingMarker::formattedTimestamp() const {
    const qint64 total = std::isfinite(timestamp) && timestamp > 0 ? qint64(timestamp) : 0;
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 seconds = total % 60;
    if (hours == 0)
        return QString::asprintf("%02lld:%02lld", minutes, seconds);
    return QString::asprintf("%lld:%02lld:%02lld", hours, minutes, seconds);
}

QString MeetingTranscript::formattedDuration(const QDateTime& now) const {
    const QDateTime end = endDate.value_or(now);
    const qint64 total = std::max<qint64>(startDate.secsTo(end), 0);
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    if (total < 3600)
        return QString::number(minutes) + u'm';
    return QString::number(hours) + u"h "_s + QString::number(minutes) + u'm';
}

QList<TranscriptSegment> sortTranscriptSegments(QList<TranscriptSegment> segments) {
    std::stable_sort(segments.begin(), segments.end(), [](const TranscriptSegment& a, const TranscriptSegment& b) {
        if (a.startTime != b.startTime)
            return a.startTime < b.startTime;
        if (a.speaker.isMe() != b.speaker.isMe())
            return !a.speaker.isMe();
        if (a.endTime != b.endTime)
            return a.endTime < b.endTime;
        return a.id.toString(QUuid::WithoutBraces) < b.id.toString(QUuid::WithoutBraces);
    });
    return segments;
}

QJsonObject MeetingMarker::toJson() const {
    QJsonObject object;
    put(object, u"id", id);
    put(object, u"timestamp", timestamp);
    putOptional(object, u"title", title);
    MeetingStoredDates::put(object, u"createdAt", createdAt);
    return object;
}

MeetingMarker MeetingMarker::fromJson(const QJsonObject& object) {
    return {requireUuid(object, u"id"), requireDouble(object, u"timestamp"), readString(object, u"title"),
            MeetingStoredDates::require(object, u"createdAt")};
}

MeetingMarker MeetingTranscript::addMarker(const std::optional<QString>& title, double seconds, const QDateTime& now) {
    const MeetingMarker marker{QUuid::createUuid(), std::isfinite(seconds) && seconds > 0 ? seconds : 0.0, title, now};
    markers.append(marker);
    std::stable_sort(markers.begin(), markers.end(),
                     [](const MeetingMarker& a, const MeetingMarker& b) { return a.timestamp < b.timestamp; });
    return marker;
}

void MeetingTranscript::removeMarker(const QUuid& id) {
    markers.removeIf([&id](const MeetingMarker& marker) { return marker.id == id; });
}

void MeetingTranscript::setTrackURLs(const std::optional<QString>& system, const std::optional<QString>& microphone,
                                     bool authoritative) {
    systemAudioURL = system;
    micAudioURL = microphone;
    if (authoritative)
        hasMicTrack = microphone.has_value();
    else if (microphone)
        hasMicTrack = true;
}

QJsonObject MeetingTranscript::toJson() const {
    QJsonObject object;
    put(object, u"sessionID", sessionID);
    put(object, u"contentRevision", contentRevision);
    put(object, u"meetingName", meetingName);
    putOptional(object, u"appName", appName);
    putOptional(object, u"sourceURL", sourceURL);
    MeetingStoredDates::put(object, u"startDate", startDate);
    if (endDate)
        MeetingStoredDates::put(object, u"endDate", *endDate);
    put(object, u"notes", notes);
    put(object, u"segments", listJson(segments));
    put(object, u"markers", listJson(markers));
    QJsonArray people;
    for (const QString& attendee : attendees)
        people.append(attendee);
    put(object, u"attendees", people);
    putOptional(object, u"summary", summary);
    put(object, u"isRecording", isRecording);
    putFileURL(object, u"systemAudioURL", systemAudioURL);
    putFileURL(object, u"micAudioURL", micAudioURL);
    put(object, u"hasMicTrack", hasMicTrack);
    if (echoSuppression)
        put(object, u"echoSuppression", echoSuppression->toJson());
    return object;
}

MeetingTranscript MeetingTranscript::fromJson(const QJsonObject& object) {
    MeetingTranscript transcript;
    transcript.sessionID = requireUuid(object, u"sessionID");
    transcript.contentRevision = readInt64(object, u"contentRevision").value_or(0);
    transcript.meetingName = requireString(object, u"meetingName");
    transcript.appName = readString(object, u"appName");
    transcript.sourceURL = readString(object, u"sourceURL");
    transcript.startDate = MeetingStoredDates::require(object, u"startDate");
    transcript.endDate = MeetingStoredDates::read(object, u"endDate");
    transcript.notes = readString(object, u"notes").value_or(QString());
    transcript.segments = readList<TranscriptSegment>(object, u"segments", TranscriptSegment::fromJson);
    transcript.markers = readList<MeetingMarker>(object, u"markers", MeetingMarker::fromJson);
    if (const std::optional<QJsonArray> people = readArray(object, u"attendees")) {
        for (const QJsonValue& value : *people) {
            if (!value.isString())
                throw StoredJsonError(QStringLiteral("attendees"), QStringLiteral("not a string"));
            transcript.attendees.append(value.toString());
        }
    }
    transcript.summary = readString(object, u"summary");
    transcript.isRecording = readBool(object, u"isRecording").value_or(false);
    transcript.systemAudioURL = readFileURL(object, u"systemAudioURL");
    transcript.micAudioURL = readFileURL(object, u"micAudioURL");
    transcript.hasMicTrack = readBool(object, u"hasMicTrack").value_or(transcript.micAudioURL.has_value());
    if (const std::optional<QJsonObject> echo = readObject(object, u"echoSuppression"))
        transcript.echoSuppression = MeetingEchoSuppressionRecord::fromJson(*echo);
    return transcript;
}
