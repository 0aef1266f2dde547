/*
 * Checks how a meeting record is written to JSON and read back, and which damaged input is refused
 * with a StoredJsonError. Two inputs recur: a bare manifest holding just the required keys, and a
 * filled record whose JSON or fields are damaged one spot at a time. Both the full reader and the
 * smaller header reader are run, to show that the header still gives the session and revision
 * where the full read throws. Sentence timing is the lenient part: damage there costs the timing
 * while the rest of the record is kept.
 */
#include "meeting/store/MeetingTranscriptData.h"

#include "core/StoredJson.h"
#include "meeting/MeetingTestDates.h"
#include "support/PrintTo.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// A manifest as another build (or this one) might have left it: the
// smallest object every reader must take.
constexpr char kBareManifest[] = R"({
    "sessionID": "3F2504E0-4F89-11D3-9A0C-0305E82C3301",
    "meetingName": "Standup",
    "startDate": "2024-05-01T09:30:00Z"
})";

// A parse error is reported without stopping the test. The document is then null and its object
// empty, so later failures about missing keys may just follow from bad JSON in the test itself.
QJsonObject manifestTestObject(const char* json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.object();
}

// Segment, marker and echo entry ids are random, so two calls give records that do not compare
// equal. A test that compares whole records must keep one result and derive both sides from it;
// the session id and the revision 3 are fixed and may be compared across calls.
MeetingTranscriptData fullManifest() {
    MeetingTranscriptData data;
    data.sessionID = QUuid::fromString(u"3F2504E0-4F89-11D3-9A0C-0305E82C3301"_s);
    data.contentRevision = 3;
    data.meetingName = u"Zoom - 2024-05-01 09:30:00"_s;
    data.appName = u"Zoom"_s;
    data.sourceURL = u"https://zoom.us/j/123"_s;
    data.startDate = meetingDate("2024-05-01T09:30:00Z");
    data.endDate = meetingDate("2024-05-01T10:00:00Z");
    data.hasMicTrack = true;
    // The accented letters make the round trip cover text outside ASCII.
    data.notes = u"Agenda: \u00e9t\u00e9"_s;
    // The two sentences with the blank between them make up the segment's text: "Hi there. " is 10
    // characters and "Yes." is 4, together the 14 of the whole. The encoded sentence times are
    // checked against these lengths, so text and sentences must be changed together.
    TranscriptSegment far{QUuid::createUuid(), SpeakerLabel::remote(u"Ana"_s), 1.0, 2.4, u"Hi there. Yes."_s,
                          QList<MeetingTimedSentence>{{u"Hi there."_s, 1.0, 1.8}, {u"Yes."_s, 2.0, 2.4}}};
    // This segment has no sentence list, which must show up as a missing key in the JSON. It also
    // starts at 0.5, before the segment that precedes it in the list, so a writer that sorted by
    // time would be noticed.
    TranscriptSegment mine{QUuid::createUuid(), SpeakerLabel::me(), 0.5, 1.0, u"Hello"_s, std::nullopt};
    // Stored in the model's order, not the reading order.
    data.segments = {far, mine};
    // One marker has its optional text and the other has none, so both forms go through the round
    // trip.
    data.markers = {{QUuid::createUuid(), 61.5, u"Decision"_s, meetingDate("2024-05-01T09:31:01Z")},
                    {QUuid::createUuid(), 90, std::nullopt, meetingDate("2024-05-01T09:31:30Z")}};
    data.attendees = {u"Ana"_s, u"Bo"_s};
    data.summary = u"Short"_s;
    MeetingEchoSuppressionRecord echo;
    echo.pass = MeetingEchoSuppressionPass::stop;
    echo.appliedAt = meetingDate("2024-05-01T10:00:05Z");
    echo.suppressed = {{QUuid::createUuid(), 0.5, 1.0, u"Hello there"_s, {u"there"_s}, std::nullopt}};
    data.echoSuppression = echo;
    return data;
}

} // namespace

TEST(MeetingTranscriptData, roundTripsEveryField) {
    const MeetingTranscriptData data = fullManifest();
    // Equality covers the whole record, including the random ids. The checks below on the JSON
    // itself are still needed, since a writer and reader that were wrong in the same way would
    // agree with each other.
    EXPECT_EQ(MeetingTranscriptData::decoded(data.encoded()), data);

    const QJsonObject object = data.toJson();
    // The fixture does not set a version, so the 2 comes from the default of a newly built record.
    EXPECT_EQ(object.value(u"version"_s), 2);
    EXPECT_EQ(object.value(u"sessionID"_s), u"3F2504E0-4F89-11D3-9A0C-0305E82C3301"_s);
    EXPECT_EQ(object.value(u"startDate"_s), u"2024-05-01T09:30:00Z"_s);
    const QJsonArray segments = object.value(u"segments"_s).toArray();
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments.at(0).toObject().value(u"startTime"_s).toDouble(), 1.0);
    const QString sentenceTimes = segments.at(0).toObject().value(u"sentenceTimes"_s).toString();
    // Each entry is a length in characters followed by start and end in milliseconds: 1.0 to 1.8 s
    // becomes 10:1000-1800, where 10 counts the blank after the first sentence. Just the tail is
    // compared, so what stands before the last bar is not pinned here.
    EXPECT_TRUE(sentenceTimes.endsWith(u"|10:1000-1800,4:2000-2400"_s)) << sentenceTimes.toStdString();
    EXPECT_FALSE(segments.at(1).toObject().contains(u"sentenceTimes"_s));
    // Only the record's own keys: no track files, no recording state.
    EXPECT_EQ(object.keys(), (QStringList{u"appName"_s, u"attendees"_s, u"contentRevision"_s, u"echoSuppression"_s,
                                          u"endDate"_s, u"hasMicTrack"_s, u"markers"_s, u"meetingName"_s, u"notes"_s,
                                          u"segments"_s, u"sessionID"_s, u"sourceURL"_s, u"startDate"_s,
                                          u"summary"_s, u"version"_s}));
}

TEST(MeetingTranscriptData, leavesOutWhatIsAbsentAndWritesItsDefaults) {
    MeetingTranscriptData data;
    data.sessionID = QUuid::createUuid();
    data.meetingName = u"Standup"_s;
    data.startDate = meetingDate("2024-05-01T09:30:00Z");
    const QJsonObject object = data.toJson();
    // Optional members without a value leave their key out altogether, while the second list of
    // keys is written even when the value is empty, zero or false.
    for (const char* key : {"appName", "sourceURL", "endDate", "summary", "echoSuppression"})
        EXPECT_FALSE(object.contains(QString::fromLatin1(key))) << key;
    for (const char* key : {"version", "contentRevision", "hasMicTrack", "notes", "segments", "markers", "attendees"})
        EXPECT_TRUE(object.contains(QString::fromLatin1(key))) << key;
    // This searches the raw bytes, so the texts in this record must not contain the word
    // themselves.
    EXPECT_FALSE(data.encoded().contains("null"));
    // Indented, one member per line, keys sorted.
    const QByteArray bytes = data.encoded();
    EXPECT_TRUE(bytes.contains("\n    \"attendees\""));
    EXPECT_LT(bytes.indexOf("\"attendees\""), bytes.indexOf("\"version\""));
}

TEST(MeetingTranscriptData, readsABareManifestWithTheReaderDefaults) {
    const MeetingTranscriptData data = MeetingTranscriptData::fromJson(manifestTestObject(kBareManifest));
    // A manifest without a version reads as 1, not as the 2 a newly built record carries. A reader
    // that simply kept the struct's own default would fail here.
    EXPECT_EQ(data.version, 1);
    EXPECT_EQ(data.contentRevision, 0);
    EXPECT_FALSE(data.hasMicTrack);
    EXPECT_EQ(data.notes, QString());
    EXPECT_TRUE(data.segments.isEmpty());
    EXPECT_TRUE(data.markers.isEmpty());
    EXPECT_TRUE(data.attendees.isEmpty());
    EXPECT_EQ(data.appName, std::nullopt);
    EXPECT_EQ(data.endDate, std::nullopt);
    EXPECT_EQ(data.echoSuppression, std::nullopt);

    // Null in an optional or defaulted key reads as absent; unknown keys are ignored.
    QJsonObject nulls = manifestTestObject(kBareManifest);
    for (const char* key : {"version", "contentRevision", "hasMicTrack", "notes", "segments", "markers", "attendees",
                            "appName", "sourceURL", "endDate", "summary", "echoSuppression"})
        nulls.insert(QString::fromLatin1(key), QJsonValue::Null);
    nulls.insert(u"systemAudioURL"_s, u"file:///elsewhere.m4a"_s);
    // Comparing whole records works here because the bare manifest has a fixed session id and no
    // segments or markers, hence no random ids.
    EXPECT_EQ(MeetingTranscriptData::fromJson(nulls), data);
}

TEST(MeetingTranscriptData, keepsAnyVersionItReads) {
    // Zero, negative and future versions are all accepted and kept as they are; the reader neither
    // refuses them nor raises them to the current one.
    for (const qint64 version : {0LL, 1LL, 2LL, 7LL, -3LL}) {
        QJsonObject object = manifestTestObject(kBareManifest);
        object.insert(u"version"_s, version);
        EXPECT_EQ(MeetingTranscriptData::fromJson(object).version, version);
    }
    // The record built for a save is always of the version this build writes.
    MeetingTranscript transcript;
    EXPECT_EQ(MeetingTranscriptData::fromTranscript(transcript).version, kMeetingManifestVersion);
}

TEST(MeetingTranscriptData, refusesAManifestWithAnythingItCannotRead) {
    using Damage = std::function<void(QJsonObject&)>;
    // Wraps a change to one list item as a change to the whole manifest. Qt's JSON arrays and
    // objects are values, so the item and the array taken out are copies, and both have to be put
    // back or the damage would be lost. The named list must not be empty, as item 0 is read and
    // replaced.
    const auto inFirst = [](const char* list, std::function<void(QJsonObject&)> change) {
        return [list, change](QJsonObject& o) {
            const QString key = QString::fromLatin1(list);
            QJsonArray items = o.value(key).toArray();
            QJsonObject first = items.at(0).toObject();
            change(first);
            items.replace(0, first);
            o.insert(key, items);
        };
    };
    // Each entry does a single kind of damage to an otherwise valid manifest, so a missing
    // exception points at one rule. Optional keys are held to their type as well: leaving one out
    // is fine, but a wrong type in it is not.
    const struct {
        const char* name;
        Damage damage;
    } cases[] = {
        {"no sessionID", [](QJsonObject& o) { o.remove(u"sessionID"_s); }},
        {"null sessionID", [](QJsonObject& o) { o.insert(u"sessionID"_s, QJsonValue::Null); }},
        {"no meetingName", [](QJsonObject& o) { o.remove(u"meetingName"_s); }},
        {"no startDate", [](QJsonObject& o) { o.remove(u"startDate"_s); }},
        {"a malformed sessionID", [](QJsonObject& o) { o.insert(u"sessionID"_s, u"3F2504E0"_s); }},
        {"a fractional startDate", [](QJsonObject& o) { o.insert(u"startDate"_s, u"2024-05-01T09:30:00.500Z"_s); }},
        {"a numeric startDate", [](QJsonObject& o) { o.insert(u"startDate"_s, 736000000.0); }},
        {"a fractional endDate", [](QJsonObject& o) { o.insert(u"endDate"_s, u"2024-05-01T10:00:00.5Z"_s); }},
        {"a fractional version", [](QJsonObject& o) { o.insert(u"version"_s, 2.5); }},
        {"a text contentRevision", [](QJsonObject& o) { o.insert(u"contentRevision"_s, u"3"_s); }},
        {"a text hasMicTrack", [](QJsonObject& o) { o.insert(u"hasMicTrack"_s, u"true"_s); }},
        {"a number for notes", [](QJsonObject& o) { o.insert(u"notes"_s, 1); }},
        {"an object for segments", [](QJsonObject& o) { o.insert(u"segments"_s, QJsonObject()); }},
        {"a number among attendees", [](QJsonObject& o) { o.insert(u"attendees"_s, QJsonArray{u"Ana"_s, 3}); }},
        {"a segment without text", inFirst("segments", [](QJsonObject& s) { s.remove(u"text"_s); })},
        {"a segment without speaker", inFirst("segments", [](QJsonObject& s) { s.remove(u"speaker"_s); })},
        {"a segment with both speakers",
         inFirst("segments",
                 [](QJsonObject& s) {
                     // Each of the two keys would name a speaker alone; together they are
                     // ambiguous, and the reader must throw rather than pick one.
                     s.insert(u"speaker"_s, QJsonObject{{u"me"_s, QJsonObject()}, {u"remote"_s, QJsonObject()}});
                 })},
        {"a marker without createdAt", inFirst("markers", [](QJsonObject& m) { m.remove(u"createdAt"_s); })},
        {"a marker with a text timestamp",
         inFirst("markers", [](QJsonObject& m) { m.insert(u"timestamp"_s, u"1"_s); })},
        {"an echo record without its pass",
         [](QJsonObject& o) {
             QJsonObject echo = o.value(u"echoSuppression"_s).toObject();
             echo.remove(u"pass"_s);
             o.insert(u"echoSuppression"_s, echo);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manifest for each case keeps the damage from adding up, which would let an earlier
        // fault hide a later case that no longer throws.
        QJsonObject object = fullManifest().toJson();
        c.damage(object);
        EXPECT_THROW(MeetingTranscriptData::fromJson(object), StoredJsonError);
    }
    const QByteArray whole = fullManifest().encoded();
    // The array is valid JSON and is refused for not being an object; the other three, half a
    // manifest, plain text and no bytes at all, do not parse.
    for (const QByteArray& bytes : {whole.left(whole.size() / 2), QByteArray("[]"), QByteArray("garbage"),
                                    QByteArray()}) {
        SCOPED_TRACE(bytes.left(40).toStdString());
        EXPECT_THROW(MeetingTranscriptData::decoded(bytes), StoredJsonError);
    }
}

TEST(MeetingTranscriptData, keepsTheManifestWhenOnlySentenceTimingIsDamaged) {
    const MeetingTranscriptData stored = fullManifest();
    QJsonObject object = stored.toJson();
    QJsonArray segments = object.value(u"segments"_s).toArray();
    QJsonObject first = segments.at(0).toObject();
    // The part after the last bar is the same as in a good value, so the refusal has to come from
    // what stands before it. Lengths and times that look right are not enough for the timing to be
    // used.
    first.insert(u"sentenceTimes"_s, u"1|0000000000000000|10:1000-1800,4:2000-2400"_s);
    segments.replace(0, first);
    object.insert(u"segments"_s, segments);
    const MeetingTranscriptData data = MeetingTranscriptData::fromJson(object);
    MeetingTranscriptData expected = stored;
    // The segment's text and its own start and end must survive; just the sentence list is gone.
    expected.segments[0].sentences.reset();
    EXPECT_EQ(data, expected);
}

// JSON has no way to write NaN or infinity, so encoding has to throw instead of storing a file
// that would lose the value or be refused when read.
TEST(MeetingTranscriptData, refusesToEncodeANumberThatIsNotFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::function<void(MeetingTranscriptData&)> damage;
    } cases[] = {
        {"a segment start", [nan](MeetingTranscriptData& d) { d.segments[1].startTime = nan; }},
        {"a segment end", [infinity](MeetingTranscriptData& d) { d.segments[1].endTime = infinity; }},
        {"a marker", [nan](MeetingTranscriptData& d) { d.markers[0].timestamp = nan; }},
        {"an echo record's time", [nan](MeetingTranscriptData& d) { d.echoSuppression->suppressed[0].endTime = nan; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingTranscriptData data = fullManifest();
        c.damage(data);
        EXPECT_THROW(data.encoded(), StoredJsonError);
    }
    // A sentence time that is not finite only drops the timing.
    MeetingTranscriptData sentence = fullManifest();
    (*sentence.segments[0].sentences)[0].endTime = nan;
    // The same NaN that stops the encoding in a segment or marker is tolerated here, because a
    // segment can be read without its sentence times.
    EXPECT_FALSE(sentence.encoded().contains("sentenceTimes"));
}

TEST(MeetingManifestHeader, readsTheIdentityOfManifestsWhoseFullReadFails) {
    QJsonObject object = fullManifest().toJson();
    object.insert(u"startDate"_s, u"2024-05-01T09:30:00.500Z"_s);
    // Together with the fractional start date this breaks the manifest in two places the header
    // does not need. The session id and the revision 3 are untouched, and they are what the header
    // must still return.
    object.insert(u"segments"_s, QJsonArray{QJsonObject{{u"id"_s, 4}}});
    EXPECT_THROW(MeetingTranscriptData::fromJson(object), StoredJsonError);
    const MeetingManifestHeader header = MeetingManifestHeader::fromJson(object);
    EXPECT_EQ(header, (MeetingManifestHeader{fullManifest().sessionID, 3}));

    EXPECT_EQ(MeetingManifestHeader::decoded(QByteArray(kBareManifest)).contentRevision, 0);
    // The header is strict about its own two members: in turn, the session id is missing, the id
    // is malformed, the revision is fractional, and the text breaks off. A missing revision is no
    // fault and reads as 0, as checked just above.
    for (const char* bad : {R"({"contentRevision": 2})", R"({"sessionID": "x"})",
                            R"({"sessionID": "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "contentRevision": 1.5})",
                            R"({"sessionID": )"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(MeetingManifestHeader::decoded(QByteArray(bad)), StoredJsonError);
    }
}

// The header is scanned out of the file without building the document: it
// must agree with the full reader on every manifest the full reader takes,
// find only top-level members, and still refuse bytes that are not one JSON
// object.
TEST(MeetingManifestHeader, theScanAgreesWithTheFullReaderAndRefusesWhatIsNotOneObject) {
    const MeetingTranscriptData full = fullManifest();
    EXPECT_EQ(MeetingManifestHeader::decoded(full.encoded()), (MeetingManifestHeader{full.sessionID, 3}));
    // The compact form has no line breaks or indentation, so the scan cannot rely on the layout
    // that encoded() writes.
    EXPECT_EQ(MeetingManifestHeader::decoded(QJsonDocument(full.toJson()).toJson(QJsonDocument::Compact)),
              (MeetingManifestHeader{full.sessionID, 3}));

    // The quotes are part of the value, so it can be joined into the texts below as a complete
    // JSON string.
    const QByteArray id = "\"3F2504E0-4F89-11D3-9A0C-0305E82C3301\"";
    // Revision 7 differs from the fixture's 3 and from the 9 placed inside a segment below, so a
    // value picked up from the wrong place shows in the failure.
    const MeetingManifestHeader expected{QUuid(u"3F2504E0-4F89-11D3-9A0C-0305E82C3301"_s), 7};
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // These inputs mislead a plain text search. The nested id and revision 9 come before the real
    // ones, so taking the first match would be wrong; brackets and quotes inside strings must not
    // change the depth; and a key written with an escape has to be unescaped before it is
    // compared.
    const Case readable[] = {
        {"members around strings holding brackets, quotes and escapes",
         R"({"notes": "a } ] \" \\ { [", "sessionID": )" + id +
             R"(, "segments": [{"text": "x\"}"}, [], {}], "contentRevision": 7})"},
        {"a sessionID inside a segment is not the manifest's",
         R"({"segments": [{"sessionID": "00000000-0000-0000-0000-000000000001", "contentRevision": 9}],
             "contentRevision": 7, "sessionID": )" + id + "}"},
        {"a string ending in an escaped backslash, one holding an escaped quote",
         R"({"notes": "back\\", "summary": "say \"sessionID\": \"x\"", "sessionID": )" + id +
             R"(, "contentRevision": 7})"},
        {"a key written with escapes", R"({"session\u0049D": )" + id + R"(, "contentRevision": 7})"},
        {"blanks everywhere", " \n{ \"sessionID\" :\t" + id + " ,\r\n \"contentRevision\" : 7 } \n"},
        {"literals and numbers elsewhere", R"({"a": true, "b": null, "c": -1.5e3, "sessionID": )" + id +
                                               R"(, "contentRevision": 7})"},
    };
    for (const Case& c : readable) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeetingManifestHeader::decoded(c.bytes), expected);
    }

    const QByteArray whole = full.encoded();
    // Apart from the array, the empty input and the empty object, these hold a good session id, so
    // the scan may not stop once it has what it wants but must check the bytes to the end. Cutting
    // two bytes off the full manifest removes its closing brace even if a line break follows it.
    // The empty object is well formed and fails for lack of a session id.
    const Case refused[] = {
        {"truncated after the header's members", whole.left(whole.size() - 2)},
        {"cut inside a string", R"({"sessionID": )" + id + R"(, "notes": "never closed})"},
        {"brackets that do not match", R"({"sessionID": )" + id + R"(, "segments": [{]})"},
        {"something after the object", R"({"sessionID": )" + id + "} {}"},
        {"an array", "[" + id + "]"},
        {"a member without a value", R"({"sessionID": )" + id + R"(, "notes": })"},
        {"no comma between members", R"({"sessionID": )" + id + R"( "contentRevision": 7})"},
        {"empty", ""},
        {"an empty object", "{}"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(MeetingManifestHeader::decoded(c.bytes), StoredJsonError);
    }
}
