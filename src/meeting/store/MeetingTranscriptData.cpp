/*
 * Converts a meeting transcript to and from the JSON of its manifest, and reads two header fields
 * by a shorter way. Writing runs from the live transcript through fromTranscript and toJson to
 * indented bytes. A full read parses the bytes into one object and takes the fields out of it,
 * throwing StoredJsonError at the first that does not fit. A header read scans the bytes, cuts out
 * two value texts and gives just those to Qt's parser. Both reads treat a missing revision as 0,
 * and those defaults have to stay equal.
 */
#include "meeting/store/MeetingTranscriptData.h"

#include "core/StoredJson.h"
#include "meeting/store/MeetingStoredDates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

using namespace StoredJson;
using namespace Qt::StringLiterals;

namespace {

// Items keep the array's order. One element that is not an object fails the whole list instead of
// being dropped, since a list read with a gap would lose that item for good at the next save.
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
    // The error names the nearest key, not the path to it: for {"a": {"b": [1, inf]}} the walk
    // goes to a, then to b, and the array hands its own name on to its elements, so the error says
    // b.
    if (value.isDouble() && !std::isfinite(value.toDouble()))
        throw StoredJsonError(where, u"not a finite number"_s);
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            refuseNonFiniteNumbers(element, where);
    } else if (value.isObject()) {
        // Held in a local so that begin() and end() belong to one object; two calls of toObject()
        // would give iterators of two temporaries.
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            refuseNonFiniteNumbers(it.value(), it.key());
    }
}

QJsonObject manifestObject(const QByteArray& bytes) {
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    // Text that parses but has an array at its top gets the same error as broken text, so callers
    // have one failure to handle.
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        throw StoredJsonError(u"manifest"_s, u"not a JSON object"_s);
    return document.object();
}


// The raw value texts of two top-level members of one JSON object, found
// without building the document. A manifest's header sits among megabytes
// of segments, and a lookup over a thousand meetings needs only those two
// members: building every segment's objects would cost a thousand times
// what the scan does. The structure is checked all the same (strings
// closed, brackets matched, one object and nothing after it), so a
// truncated file is refused as the full read refuses it; the other members'
// values are skipped unread.
class ManifestHeaderScan {
public:
    // Borrows the bytes without copying them, so the array must outlive the scan.
    explicit ManifestHeaderScan(const QByteArray& bytes) : m_data(bytes.constData()), m_end(bytes.size()) {}

    // The object {"sessionID": …, "contentRevision": …} of the members found,
    // each with its last value as Qt's reader keeps it; none for bytes that
    // are not one JSON object.
    std::optional<QJsonObject> headerMembers() {
        skipBlanks();
        if (!take('{'))
            return std::nullopt;
        skipBlanks();
        if (!take('}')) {
            for (;;) {
                skipBlanks();
                const qsizetype keyStart = m_at;
                // A key is required after a comma, so {"a":1,} is refused here: the loop comes
                // back and finds a brace where a quote should be.
                if (peek() != '"' || !skipString())
                    return std::nullopt;
                // The key is wrapped, not copied, with its quotes; wantedMember is done with it
                // before it returns.
                QByteArray* wanted = wantedMember(QByteArray::fromRawData(m_data + keyStart, m_at - keyStart));
                skipBlanks();
                if (!take(':'))
                    return std::nullopt;
                skipBlanks();
                const qsizetype valueStart = m_at;
                if (!skipValue())
                    return std::nullopt;
                // A real copy, made for a wanted member alone. A repeated key overwrites the
                // earlier text, which is how the last value wins.
                if (wanted)
                    *wanted = QByteArray(m_data + valueStart, m_at - valueStart);
                skipBlanks();
                if (take(','))
                    continue;
                if (take('}'))
                    break;
                return std::nullopt;
            }
        }
        skipBlanks();
        if (m_at != m_end)
            return std::nullopt;
        // The cut-out texts become a small document, such as {"contentRevision":7}, which Qt
        // parses, so escapes and number formats are judged as in a full read. The scan lets a
        // value like tru pass as it stands; for a wanted member this parse refuses it.
        QByteArray members = "{";
        for (const auto& [name, value] : {std::pair{"sessionID", &m_sessionID}, {"contentRevision", &m_revision}}) {
            // skipValue never succeeds on an empty text, so empty means the member was not found.
            // It is left out, and MeetingManifestHeader::fromJson decides what its absence means.
            if (value->isEmpty())
                continue;
            if (members.size() > 1)
                members += ',';
            members += '"' + QByteArray(name) + "\":" + *value;
        }
        members += '}';
        QJsonParseError parse;
        const QJsonDocument document = QJsonDocument::fromJson(members, &parse);
        if (parse.error != QJsonParseError::NoError || !document.isObject())
            return std::nullopt;
        return document.object();
    }

private:
    char peek() const { return m_at < m_end ? m_data[m_at] : '\0'; }
    bool take(char c) {
        // peek gives a zero byte at the end as well, so the bounds test is what keeps m_at from
        // passing m_end whatever c is.
        if (peek() != c || m_at >= m_end)
            return false;
        ++m_at;
        return true;
    }
    void skipBlanks() {
        while (m_at < m_end && (m_data[m_at] == ' ' || m_data[m_at] == '\t' || m_data[m_at] == '\n' ||
                                m_data[m_at] == '\r'))
            ++m_at;
    }
    // At an opening quote; past the closing one. The text between is not
    // looked at but for escapes: a string is most of a manifest's bytes.
    bool skipString() {
        ++m_at;
        for (;;) {
            const void* quote = std::memchr(m_data + m_at, '"', size_t(m_end - m_at));
            if (!quote)
                return false;
            const qsizetype close = static_cast<const char*>(quote) - m_data;
            // The quote is escaped when an odd run of backslashes stands before it.
            qsizetype backslashes = 0;
            // Counted back no further than m_at, where the text not yet judged begins. In a\"b"
            // the first quote has one backslash before it and is passed over, the second has none
            // and closes; in c\\" the two backslashes escape each other and the quote closes.
            while (close - backslashes - 1 >= m_at && m_data[close - backslashes - 1] == '\\')
                ++backslashes;
            m_at = close + 1;
            if (backslashes % 2 == 0)
                return true;
        }
    }
    bool skipValue() {
        const char first = peek();
        if (first == '"')
            return skipString();
        if (first != '{' && first != '[') {
            // A number or a literal: its text runs to the next delimiter.
            const qsizetype start = m_at;
            // strchr also matches the end of its own list, so a zero byte stops the scalar too.
            // With no text at all, as in {"a":}, m_at stays at start and the value fails.
            while (m_at < m_end && !std::strchr(",}] \t\n\r", m_data[m_at]))
                ++m_at;
            return m_at > start;
        }
        // The closers still owed, as a stack kept by hand, so deep nesting does not use up the
        // call stack. For {"a":[1]} it grows from } to }] and shrinks back to empty, where the
        // value ends.
        std::string closers;
        while (m_at < m_end) {
            const char c = m_data[m_at];
            if (!isStructural(c)) {
                ++m_at;
                continue;
            }
            // Strings are skipped whole so that a bracket in spoken text is not counted.
            // skipString leaves m_at past the closing quote, hence no further step here.
            if (c == '"') {
                if (!skipString())
                    return false;
                continue;
            }
            if (c == '{' || c == '[') {
                closers.push_back(c == '{' ? '}' : ']');
            } else if (c == '}' || c == ']') {
                if (closers.empty() || closers.back() != c)
                    return false;
                closers.pop_back();
                if (closers.empty()) {
                    ++m_at;
                    return true;
                }
            }
            ++m_at;
        }
        return false;
    }
    // Where a member's value is kept, when it is one of the two. A key
    // written with escapes is compared as Qt's reader would decode it.
    QByteArray* wantedMember(const QByteArray& quotedKey) {
        QByteArray key = quotedKey.mid(1, quotedKey.size() - 2);
        // Qt's document parser wants an array or object at the top, so the quoted key is wrapped
        // in a one-element array. A key that cannot be decoded becomes empty and matches neither
        // name.
        if (key.contains('\\')) {
            const QJsonDocument decoded = QJsonDocument::fromJson('[' + quotedKey + ']');
            key = decoded.isArray() ? decoded.array().at(0).toString().toUtf8() : QByteArray();
        }
        if (key == "sessionID")
            return &m_sessionID;
        if (key == "contentRevision")
            return &m_revision;
        return nullptr;
    }
    static bool isStructural(char c) { return c == '"' || c == '{' || c == '[' || c == '}' || c == ']'; }

    const char* m_data;
    qsizetype m_end;
    qsizetype m_at = 0;
    // Raw JSON text of the value, including the quotes of a string; empty while the member has not
    // been found.
    QByteArray m_sessionID;
    QByteArray m_revision;
};

} // namespace

MeetingTranscriptData MeetingTranscriptData::fromTranscript(const MeetingTranscript& transcript) {
    MeetingTranscriptData data;
    // Set whatever version the transcript was once read from, so saving an old manifest also
    // raises its number.
    data.version = kMeetingManifestVersion;
    data.sessionID = transcript.sessionID;
    data.contentRevision = transcript.contentRevision;
    data.meetingName = transcript.meetingName;
    data.appName = transcript.appName;
    data.sourceURL = transcript.sourceURL;
    data.startDate = transcript.startDate;
    data.endDate = transcript.endDate;
    // The stored flag matters when there is no journal: attachTrackURLs then uses it to choose
    // between a separate microphone track and a single primary one.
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
        // Checked before the record is put in, so a bad number stops the encoding before there are
        // bytes to write.
        refuseNonFiniteNumbers(echo, u"echoSuppression"_s);
        put(object, u"echoSuppression", echo);
    }
    return object;
}

MeetingTranscriptData MeetingTranscriptData::fromJson(const QJsonObject& object) {
    MeetingTranscriptData data;
    // The number is kept for the caller; it does not change how the fields below are read.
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
            // toString() gives an empty string for another type, so without this test a number
            // would turn into a nameless attendee.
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
    // The scan borrows bytes for this one expression, and the object it returns holds its own
    // copies.
    const std::optional<QJsonObject> members = ManifestHeaderScan(bytes).headerMembers();
    if (!members)
        throw StoredJsonError(u"manifest"_s, u"not a JSON object"_s);
    return fromJson(*members);
}
