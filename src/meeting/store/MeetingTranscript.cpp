/*
 * Converts speaker labels, segments and markers to and from stored JSON, renders them as readable
 * text, and applies changes to a live meeting transcript. Loading a segment goes through the
 * speaker label and the sentence-time decoder, and a whole stored record becomes the live model in
 * fromData. spokenText and applyTextEdit use the same filter and reading order, because an edit
 * finds its segments by their position among the spoken ones. replaceSegments and applyTextEdit
 * both clear the summary and raise contentRevision, while marker and track changes touch neither.
 * Reading order is worked out on copies or on positions, so segments keep their stored order.
 */
#include "meeting/store/MeetingTranscript.h"

#include "core/CharacterClasses.h"
#include "core/GraphemeClusters.h"
#include "core/LocalizedText.h"
#include "core/StoredJson.h"
#include "library/projection/DisplayProjection.h"
#include "meeting/store/MeetingRecordOrdering.h"
#include "meeting/store/MeetingStoredDates.h"
#include "meeting/store/MeetingTranscriptData.h"
#include "meeting/store/MeetingTranscriptEditError.h"
#include "meeting/store/MeetingWordTiming.h"
#include "text/TextCharacters.h"

#include <QChar>
#include <QHashFunctions>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace StoredJson;
using namespace Qt::StringLiterals;

namespace {

// These two labels follow the interface language and serve displayName only; note text takes its
// fixed words from speakerTextLabel.
constexpr LocalizedText kMeetingSpeakerMe{"MeetingTranscript", "speaker_me", "Meeting speaker label for local user",
                                          "Me"};
constexpr LocalizedText kMeetingSpeakerOthers{"MeetingTranscript", "speaker_others",
                                              "Meeting speaker label for remote participants", "Others"};

// A time Qt would write as null, which the next read refuses: the write
// fails here instead, before the old file is replaced.
void putFiniteTime(QJsonObject& object, QStringView key, double seconds) {
    if (!std::isfinite(seconds))
        throw StoredJsonError(key.toString(), u"not a finite number"_s);
    put(object, key, seconds);
}

// Hours appear only from 3600 up and are not padded: 65 gives "01:05", 3725 gives "1:02:05". The
// remainders keep the sign of a negative input, so callers that may hold one raise it to 0 first.
QString meetingClockText(qint64 seconds) {
    if (seconds < 3600)
        return QString::asprintf("%02lld:%02lld", (seconds % 3600) / 60, seconds % 60);
    return QString::asprintf("%lld:%02lld:%02lld", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

// Truncated toward zero; a value outside qint64 (never given by the
// operations that set times) reads as 0 rather than as undefined behaviour.
qint64 secondsTowardZero(double seconds) {
    // qint64 ends near 9.22e18 and converting a double beyond that is undefined, so the bound sits
    // just below it. The finite test also catches NaN, which would pass the size comparison.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.2e18)
        return 0;
    return qint64(std::trunc(seconds));
}

// Walks whole code points, so a letter stored as a surrogate pair counts. A surrogate without its
// partner is tested by itself and is not a letter.
bool sentenceHasLetter(QStringView text) {
    for (qsizetype at = 0; at < text.size(); ++at) {
        char32_t scalar = text[at].unicode();
        if (QChar::isHighSurrogate(scalar) && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[at], text[at + 1]);
            ++at;
        }
        if (QChar::isLetter(scalar))
            return true;
    }
    return false;
}

bool isSpokenTranscriptSegment(const TranscriptSegment& segment) {
    const QStringView trimmed = trimmedWhitespace(segment.text);
    // "(silence)" is made of letters and would pass the letter test, so it needs its own
    // exclusion. The match is exact: "(Silence)" counts as spoken.
    return !trimmed.isEmpty() && trimmed != u"(silence)" && containsAnyLetter(trimmed);
}

// Fixed English words: this text is a two-track note's content, compared
// with what the user submits, so it must not change with the language.
QString speakerTextLabel(const SpeakerLabel& speaker) {
    if (speaker.isMe())
        return u"Me"_s;
    return speaker.name ? *speaker.name : u"Others"_s;
}

// Times agree when they differ by less than 0.02 s. Stored times are decimal
// texts, so a difference written as exactly 0.02 can come out a hair below
// it in binary (10.02 - 10.0); the margin keeps such a pair refused.
bool editTimesAgree(double stored, double projected) {
    constexpr double kEditTimeTolerance = 0.02 - 1e-9;
    return std::fabs(stored - projected) < kEditTimeTolerance;
}

// The stretch of the display text in `range` (user-perceived characters,
// held to the text), trimmed.
QString editedSegmentText(const QString& displayText, const QList<qsizetype>& boundaries,
                          const CharacterRange& range) {
    // The list holds one more boundary than there are characters, the last being the end of the
    // text; three characters have boundaries 0 to 3.
    const qsizetype characters = boundaries.size() - 1;
    const qsizetype start = std::clamp<qsizetype>(range.start, 0, characters);
    // The lower limit is the clamped start, so a reversed or out-of-text range yields an empty
    // stretch instead of a negative length. With 5 characters, the range 4 to 9 becomes 4 to 5,
    // and 7 to 9 becomes empty, which applyTextEdit refuses.
    const qsizetype end = std::clamp<qsizetype>(range.end, start, characters);
    const qsizetype from = boundaries[start];
    return trimmedWhitespace(QStringView(displayText).sliced(from, boundaries[end] - from)).toString();
}

} // namespace

bool SpeakerLabel::operator==(const SpeakerLabel& other) const {
    if (kind != other.kind)
        return false;
    if (kind == Kind::me)
        return true;
    if (name.has_value() != other.name.has_value())
        return false;
    return !name || canonicallyEquivalent(*name, *other.name);
}

// Has to agree with operator==: a name carried by a `me` label is left out, and remote names are
// hashed in composed form (NFC) so canonically equivalent spellings get the same hash. The extra 0
// or 1 keeps a missing name apart from an empty one.
size_t qHash(const SpeakerLabel& label, size_t seed) {
    if (label.isMe())
        return qHashMulti(seed, 0);
    if (!label.name)
        return qHashMulti(seed, 1, 0);
    return qHashMulti(seed, 1, 1, label.name->normalized(QString::NormalizationForm_C));
}

QString SpeakerLabel::displayName() const {
    if (isMe())
        return kMeetingSpeakerMe.text();
    return name ? *name : kMeetingSpeakerOthers.text();
}

QJsonObject SpeakerLabel::toJson() const {
    QJsonObject payload;
    // A name set on a `me` label is not written, in line with equality, which ignores it too.
    if (kind == Kind::remote)
        putOptional(payload, u"name", name);
    QJsonObject object;
    put(object, kind == Kind::me ? u"me" : u"remote", payload);
    return object;
}

SpeakerLabel SpeakerLabel::fromJson(const QJsonObject& object) {
    const bool hasMe = !isAbsent(object, u"me");
    const bool hasRemote = !isAbsent(object, u"remote");
    // Equal flags mean neither key or both, and both cases are refused.
    if (hasMe == hasRemote)
        throw StoredJsonError(u"speaker"_s, u"Invalid number of keys found, expected one."_s);
    if (hasMe) {
        if (!readObject(object, u"me"))
            throw StoredJsonError(u"me"_s, u"missing"_s);
        return me();
    }
    const std::optional<QJsonObject> payload = readObject(object, u"remote");
    return remote(readString(*payload, u"name"));
}

TranscriptSegment TranscriptSegment::normalizedSentences() const {
    // Only a negative time calls for the copy; in it, a time that is not a
    // number is raised to 0 as well.
    const auto negative = [](double value) { return value < 0; };
    // NaN is not below 0, so a segment whose only odd time is NaN comes back unchanged.
    bool needed = negative(startTime) || negative(endTime);
    if (sentences)
        for (const MeetingTimedSentence& sentence : *sentences)
            needed = needed || negative(sentence.startTime) || negative(sentence.endTime);
    if (!needed)
        return *this;
    // Written with >= because NaN fails every comparison and so falls to 0; testing `value < 0`
    // instead would let NaN through.
    const auto clamp = [](double value) { return value >= 0 ? value : 0.0; };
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

QString TranscriptSegment::formattedTimestamp() const {
    return meetingClockText(secondsTowardZero(startTime));
}

QList<TranscriptSegment::TimedTextUnit> TranscriptSegment::timedTextUnits(bool useSentences) const {
    // An end before the start is raised to the start for the fit check only; the single fallback
    // unit carries the segment's times as they are.
    if (!useSentences || !sentences ||
        !MeetingWordTimingAligner::sentencesMatch(*sentences, text, startTime, std::max(startTime, endTime), false))
        return {{text, startTime, endTime}};
    using Group = QList<MeetingTimedSentence>;
    // Sentences "1.", "Hello.", "22.", "Bye." become two units, "1. Hello. 22." and "Bye.": the
    // first waits in `pending` for a lettered sentence, and the third joins the unit already open.
    QList<Group> units;
    Group pending;
    for (const MeetingTimedSentence& sentence : *sentences) {
        if (sentenceHasLetter(sentence.text)) {
            // `pending` can hold something only before the first unit exists, since later
            // letterless sentences join the last unit.
            Group unit = pending;
            unit.append(sentence);
            units.append(unit);
            pending.clear();
        } else if (!units.isEmpty()) {
            units.last().append(sentence);
        } else {
            pending.append(sentence);
        }
    }
    // Reached with content only when no sentence holds a letter; they then form one unit together,
    // so their text is not lost.
    if (!pending.isEmpty())
        units.append(pending);
    QList<TimedTextUnit> result;
    for (const Group& unit : units) {
        QStringList texts;
        // The unit spans from the smallest start to the largest end, so it covers its sentences
        // even if their times overlap or are out of order.
        double earliest = unit.front().startTime;
        double latest = unit.front().endTime;
        for (const MeetingTimedSentence& sentence : unit) {
            texts.append(sentence.text);
            earliest = std::min(earliest, sentence.startTime);
            latest = std::max(latest, sentence.endTime);
        }
        result.append({texts.join(u' '), earliest, latest});
    }
    return result;
}

bool TranscriptSegment::canonicalOrder(const TranscriptSegment& a, const TranscriptSegment& b) {
    return transcriptSegmentPrecedes(a, b);
}

QJsonObject TranscriptSegment::toJson() const {
    QJsonObject object;
    put(object, u"id", id);
    put(object, u"speaker", speaker.toJson());
    putFiniteTime(object, u"startTime", startTime);
    putFiniteTime(object, u"endTime", endTime);
    put(object, u"text", text);
    if (sentences)
        putOptional(object, u"sentenceTimes", MeetingWordTimingAligner::encodeSentenceTimes(*sentences, text));
    return object;
}

TranscriptSegment TranscriptSegment::fromJson(const QJsonObject& object) {
    TranscriptSegment segment;
    segment.text = requireString(object, u"text");
    segment.id = requireUuid(object, u"id");
    const std::optional<QJsonObject> speaker = readObject(object, u"speaker");
    if (!speaker)
        throw StoredJsonError(u"speaker"_s, u"missing"_s);
    segment.speaker = SpeakerLabel::fromJson(*speaker);
    segment.startTime = requireDouble(object, u"startTime");
    segment.endTime = requireDouble(object, u"endTime");
    // Files from before the key was renamed hold the same text as "sentences".
    std::optional<QString> stored = lenientString(object, u"sentenceTimes");
    // The older key is consulted only when the new one is absent. A "sentenceTimes" that is
    // present but unusable does not fall back to "sentences".
    if (!stored && isAbsent(object, u"sentenceTimes"))
        stored = lenientString(object, u"sentences");
    // Decoding checks the times against the segment's text, so the text must have been read by
    // this point.
    if (stored)
        segment.sentences = MeetingWordTimingAligner::decodeSentenceTimes(*stored, segment.text);
    return segment;
}

bool MeetingMarker::operator==(const MeetingMarker& other) const {
    if (id != other.id || timestamp != other.timestamp || createdAt != other.createdAt)
        return false;
    // A missing title differs from an empty one, and this check also makes the dereference of the
    // other title below valid.
    if (title.has_value() != other.title.has_value())
        return false;
    return !title || canonicallyEquivalent(*title, *other.title);
}

QString MeetingMarker::formattedTimestamp() const {
    return meetingClockText(std::max<qint64>(secondsTowardZero(timestamp), 0));
}

QJsonObject MeetingMarker::toJson() const {
    QJsonObject object;
    put(object, u"id", id);
    putFiniteTime(object, u"timestamp", timestamp);
    putOptional(object, u"title", title);
    MeetingStoredDates::put(object, u"createdAt", createdAt);
    return object;
}

MeetingMarker MeetingMarker::fromJson(const QJsonObject& object) {
    // The values must stay in the member order of MeetingMarker: id, timestamp, title, createdAt.
    return {requireUuid(object, u"id"), requireDouble(object, u"timestamp"), readString(object, u"title"),
            MeetingStoredDates::require(object, u"createdAt")};
}

QString MeetingTranscript::formattedDuration(const QDateTime& now) const {
    const QDateTime end = endDate.value_or(now);
    // secsTo gives 0 when either date is invalid, so that case reads "0s", as a negative span
    // does.
    const qint64 total = std::max<qint64>(startDate.secsTo(end), 0);
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    // Smaller units are cut, not rounded: 119 seconds read "1m" and 3900 read "1h 5m".
    if (total < 60)
        return QString::number(total) + u's';
    if (total < 3600)
        return QString::number(minutes) + u'm';
    return QString::number(hours) + u"h "_s + QString::number(minutes) + u'm';
}

QList<TranscriptSegment> sortTranscriptSegments(QList<TranscriptSegment> segments) {
    return sortedTranscriptSegments(std::move(segments));
}

MeetingMarker MeetingTranscript::addMarker(const std::optional<QString>& title, double seconds, const QDateTime& now) {
    // The marker is kept as a local value because sorting may move the stored one; the caller gets
    // this copy whatever position it ends up in.
    const MeetingMarker marker{QUuid::createUuid(), std::isfinite(seconds) && seconds > 0 ? seconds : 0.0, title, now};
    markers.append(marker);
    sortMeetingMarkers(markers);
    return marker;
}

void MeetingTranscript::removeMarker(const QUuid& id) {
    markers.removeIf([&id](const MeetingMarker& marker) { return marker.id == id; });
}

// Both paths are overwritten on each call, even with nothing. Without `authoritative`, a call
// lacking a microphone path therefore clears micAudioURL while hasMicTrack may stay true.
void MeetingTranscript::setTrackURLs(const std::optional<QString>& system, const std::optional<QString>& microphone,
                                     bool authoritative) {
    systemAudioURL = system;
    micAudioURL = microphone;
    if (authoritative)
        hasMicTrack = microphone.has_value();
    else if (microphone)
        hasMicTrack = true;
}

// Members are copied one by one, so a member added to both types must be added here as well, or
// the live transcript silently keeps its default.
MeetingTranscript MeetingTranscript::fromData(const MeetingTranscriptData& data) {
    MeetingTranscript transcript;
    transcript.sessionID = data.sessionID;
    transcript.contentRevision = data.contentRevision;
    transcript.meetingName = data.meetingName;
    transcript.appName = data.appName;
    transcript.sourceURL = data.sourceURL;
    transcript.startDate = data.startDate;
    transcript.endDate = data.endDate;
    transcript.notes = data.notes;
    transcript.segments = data.segments;
    transcript.markers = data.markers;
    transcript.attendees = data.attendees;
    transcript.summary = data.summary;
    transcript.hasMicTrack = data.hasMicTrack;
    transcript.echoSuppression = data.echoSuppression;
    return transcript;
}

void MeetingTranscript::replaceSegments(QList<TranscriptSegment> newSegments) {
    echoSuppression.reset();
    segments = std::move(newSegments);
    summary.reset();
    ++contentRevision;
}

QList<TranscriptSegment> MeetingTranscript::spokenText() const {
    QList<TranscriptSegment> spoken = sortTranscriptSegments(segments);
    spoken.removeIf([](const TranscriptSegment& segment) { return !isSpokenTranscriptSegment(segment); });
    return spoken;
}

QString MeetingTranscript::timestampedSpeakerText() const {
    QStringList lines;
    lines.reserve(segments.size());
    // Goes through all segments, including "(silence)" and letterless ones that spokenText leaves
    // out. A line reads like "[01:05] Me: Hello".
    for (const TranscriptSegment& segment : sortTranscriptSegments(segments)) {
        // A start before the meeting's (never made by the store) reads as
        // its start, as in the Markdown copy, not as negative clock digits.
        const QString clock = meetingClockText(std::max<qint64>(secondsTowardZero(segment.startTime), 0));
        lines.append(u'[' + clock + u"] "_s + speakerTextLabel(segment.speaker) + u": "_s + segment.text);
    }
    return lines.join(u'\n');
}

void MeetingTranscript::applyTextEdit(const QString& displayText,
                                      const QList<TextAlignment::ProjectedSegment>& projectedSegments,
                                      DisplayProjectionReliability reliability) {
    using Kind = MeetingTranscriptEditError::Kind;
    if (reliability == DisplayProjectionReliability::degraded)
        throw MeetingTranscriptEditError(Kind::degradedAlignment);

    // Holds positions in `segments`, not copies, so edits land in the stored list without
    // reordering it. If the middle one of three ordered segments is "(silence)", this is 0 and 2,
    // and the second projected segment edits position 2.
    QList<qsizetype> spoken;
    for (qsizetype at = 0; at < segments.size(); ++at) {
        if (isSpokenTranscriptSegment(segments[at]))
            spoken.append(at);
    }
    spoken = sortedTranscriptSegmentPositions(std::move(spoken), segments);

    // With no spoken segments there is nowhere to put new text. An empty text with no projected
    // segments passes, and still clears the summary and raises the revision.
    if (spoken.isEmpty() && !trimmedWhitespace(displayText).isEmpty())
        throw MeetingTranscriptEditError(Kind::emptyManifestEditUnsupported);
    // Pairing below is by index alone, so the counts must match before the loop reads
    // projectedSegments[k].
    if (spoken.size() != projectedSegments.size())
        throw MeetingTranscriptEditError::segmentCountMismatch(spoken.size(), projectedSegments.size());

    // The loop works on a copy because a refusal can come at a later segment, after earlier ones
    // were changed; `segments` is replaced only once all have passed.
    QList<TranscriptSegment> edited = segments;
    std::optional<QList<qsizetype>> boundaries;
    for (qsizetype k = 0; k < spoken.size(); ++k) {
        TranscriptSegment& segment = edited[spoken[k]];
        const TextAlignment::ProjectedSegment& projected = projectedSegments[k];
        // The times confirm that the pair at index k is the same segment. A NaN on either side
        // never agrees and is refused.
        if (!editTimesAgree(segment.startTime, projected.startTime) ||
            !editTimesAgree(segment.endTime, projected.endTime))
            throw MeetingTranscriptEditError(Kind::timestampMismatch);
        if (!projected.displayRange)
            throw MeetingTranscriptEditError(Kind::segmentDeletionUnsupported);
        // Computed at the first segment and reused, since the boundaries depend only on the
        // display text.
        if (!boundaries)
            boundaries = graphemeClusterBoundaries(displayText);
        const QString text = editedSegmentText(displayText, *boundaries, *projected.displayRange);
        if (text.isEmpty())
            throw MeetingTranscriptEditError(Kind::segmentDeletionUnsupported);
        // An exact comparison with the trimmed edit: a stored text with spaces around it, or
        // another Unicode form of the same words, counts as changed and loses its sentence times.
        if (text != segment.text) {
            // Sentence times were measured for the words that were spoken.
            segment.sentences.reset();
            segment.text = text;
        }
    }

    // Nothing from here on refuses, so the new texts, the cleared summary and the raised revision
    // take effect together, even when no text differed.
    segments = std::move(edited);
    summary.reset();
    ++contentRevision;
}
