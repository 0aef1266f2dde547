/*
 * Pins the JSON form of the status, recording control and build provenance records in both
 * directions. Expected JSON is mostly written as text and parsed by golden, so those comparisons
 * ignore key order and spacing; the few checks on written bytes cover what parsing would hide. The
 * small builders supply records that several tests share, and the larger records nest the smaller
 * ones, so a change to RecordingStatus or to the detector settings also reaches the tests of the
 * results that contain them. Tests of refusal expect no record at all when a required field is
 * missing or a present one has the wrong type.
 */
#include "api/protocol/LocalApiJson.h"
#include "api/protocol/StatusRecords.h"

#include "support/PrintTo.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Goes into JSON in upper case and without braces, unlike the default form of QUuid::toString.
const QUuid kNoteId = QUuid::fromString(u"6B29FC40-CA47-1067-B31D-00DD010662DA"_s);
const QDateTime kStarted = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC);

// A text that fails to parse gives an empty object, which many of the readers refuse. Without the
// expectation, a typo in a refusal row would look like a pass.
QJsonObject golden(const char* text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

// The activity and the finishing flag are independent: voice typing can be paused while a meeting
// is still finishing, and the record must carry both.
RecordingStatus voiceTypingWhileMeetingFinishes() {
    RecordingStatus status;
    status.activity = RecordingActivity{RecordingKind::voiceTyping, LocalAPI::RecordingState::paused};
    status.startedAt = kStarted;
    status.durationSec = 12.5;
    status.meetingNoteId = kNoteId;
    status.meetingFinishing = true;
    return status;
}

// The start time, duration and note id stay unset, so their keys must be missing from the JSON.
RecordingStatus meetingStarting() {
    RecordingStatus status;
    status.activity = RecordingActivity{RecordingKind::meeting, LocalAPI::RecordingState::starting};
    status.meetingApp = u"Zoom"_s;
    return status;
}

// Sets just the detector settings. The receipt flag keeps its default of false and the receipt's
// own fields stay absent, which makes this the smallest provenance record that can be read back.
BuildProvenanceStatus withoutReceipt() {
    BuildProvenanceStatus status;
    status.vadThreshold = 0.6;
    status.vadMinSpeechMS = 250;
    status.vadMinSilenceMS = 800;
    status.vadMaxSpeechSeconds = 28;
    status.vadSpeechPadMS = 300;
    status.vadMergeGapSeconds = 4;
    status.vadMaxWindowSeconds = 28;
    return status;
}

// Repeats the numbers of withoutReceipt() as a fragment without braces or outer commas, so that it
// can be spliced into larger objects. The two have to be changed together.
constexpr char kVadGolden[] = R"("vadThreshold":0.6,"vadMinSpeechMS":250,"vadMinSilenceMS":800,)"
                              R"("vadMaxSpeechSeconds":28,"vadSpeechPadMS":300,"vadMergeGapSeconds":4,)"
                              R"("vadMaxWindowSeconds":28)";

} // namespace

TEST(LocalApiRecordingStatus, writesInactiveAsExactlyTwoFalseKeys) {
    // A failed write becomes an empty array and shows up as a mismatch in the next check.
    const QByteArray line = LocalApiJson::writeCompact(RecordingStatus::inactive().toJson()).value_or(QByteArray());
    EXPECT_EQ(line, QByteArray(R"({"active":false,"meetingFinishing":false})"));
    EXPECT_FALSE(RecordingStatus::inactive().active());
    // inactive() returns a reference to one shared object, not a new one for each call.
    EXPECT_EQ(&RecordingStatus::inactive(), &RecordingStatus::inactive());
}

TEST(LocalApiRecordingStatus, writesKindAndStateExactlyWhileActive) {
    struct Case {
        RecordingStatus status;
        QJsonObject json;
    };
    // No activity, but a meeting still being finished: active is false and kind and state are left
    // out, while the note id is still written.
    RecordingStatus finishingOnly;
    finishingOnly.meetingNoteId = kNoteId;
    finishingOnly.meetingFinishing = true;
    const Case cases[] = {
        {voiceTypingWhileMeetingFinishes(),
         golden(R"({"active":true,"kind":"voiceTyping","state":"paused","startedAt":"2026-03-14T09:26:53Z",)"
                R"("durationSec":12.5,"meetingNoteId":"6B29FC40-CA47-1067-B31D-00DD010662DA","meetingFinishing":true})")},
        {meetingStarting(),
         golden(R"({"active":true,"kind":"meeting","state":"starting","meetingApp":"Zoom","meetingFinishing":false})")},
        {finishingOnly,
         golden(R"({"active":false,"meetingNoteId":"6B29FC40-CA47-1067-B31D-00DD010662DA","meetingFinishing":true})")},
    };
    // Writing and reading are checked separately against the same JSON, so an error made alike in
    // both directions cannot cancel itself out.
    for (const Case& c : cases) {
        EXPECT_EQ(c.status.toJson(), c.json);
        EXPECT_EQ(RecordingStatus::fromJson(c.json), c.status);
    }
}

TEST(LocalApiRecordingStatus, writesAStartTimeInUtcWithWholeSeconds) {
    RecordingStatus status = meetingStarting();
    // The offset of 3600 s turns 10:26:53.750 into 09:26:53.750 UTC. The fraction is cut off, not
    // rounded, or the text would end in 54.
    status.startedAt = QDateTime(QDate(2026, 3, 14), QTime(10, 26, 53, 750), Qt::OffsetFromUTC, 3600);
    EXPECT_EQ(status.toJson().value(u"startedAt"_s).toString(), u"2026-03-14T09:26:53Z"_s);
}

// Reading is looser than writing: null is accepted for optional fields although it is never what
// the golden records contain, and the result equals a status that never had them.
TEST(LocalApiRecordingStatus, readsOptionalNullsAsAbsentAndIgnoresUnknownKeys) {
    const std::optional<RecordingStatus> status = RecordingStatus::fromJson(
        golden(R"({"active":true,"kind":"meeting","state":"starting","meetingApp":"Zoom","startedAt":null,)"
               R"("durationSec":null,"meetingNoteId":null,"meetingFinishing":false,"future":[1]})"));
    EXPECT_EQ(status, meetingStarting());
}

TEST(LocalApiRecordingStatus, refusesWhatDoesNotReadAsAStatus) {
    // Both flags are required, and an active status also needs a kind and a state that match
    // exactly. Optional fields are checked even while inactive: an unreadable date, duration or
    // note id refuses the whole status instead of being dropped.
    const char* cases[] = {
        R"({"meetingFinishing":false})",
        R"({"active":false})",
        R"({"active":"false","meetingFinishing":false})",
        R"({"active":true,"meetingFinishing":false})",
        R"({"active":true,"kind":"meeting","meetingFinishing":false})",
        R"({"active":true,"kind":"Meeting","state":"recording","meetingFinishing":false})",
        R"({"active":true,"kind":"meeting","state":"stopped","meetingFinishing":false})",
        R"({"active":false,"startedAt":"yesterday","meetingFinishing":false})",
        R"({"active":false,"durationSec":"3","meetingFinishing":false})",
        R"({"active":false,"meetingNoteId":"not-a-uuid","meetingFinishing":false})",
        R"({"active":false,"meetingFinishing":null})",
    };
    for (const char* text : cases)
        EXPECT_FALSE(RecordingStatus::fromJson(golden(text))) << text;
    EXPECT_FALSE(RecordingStatus::fromJson(QJsonValue(true)));
    EXPECT_FALSE(RecordingStatus::fromJson(QJsonValue()));
}

TEST(LocalApiRecordingEnumerations, readOnlyTheirExactRawTexts) {
    // The position in the list is cast to the enumerator, so the order here must follow the
    // enumeration's. The loop runs over the list, so a new outcome is covered only once its text
    // is added.
    const QStringList outcomes{u"started"_s,       u"alreadyRecording"_s,      u"starting"_s, u"stopped"_s,
                               u"alreadyStopping"_s, u"notRecording"_s,         u"cancelledPendingStart"_s,
                               u"paused"_s,        u"resumed"_s,               u"alreadyPaused"_s, u"notPaused"_s};
    for (int i = 0; i < outcomes.size(); ++i) {
        const auto outcome = static_cast<RecordingOutcome>(i);
        EXPECT_EQ(recordingOutcomeRawValue(outcome), outcomes.at(i));
        EXPECT_EQ(recordingOutcomeFromRawValue(outcomes.at(i)), outcome);
    }
    const QStringList kinds{u"recording"_s, u"voiceTyping"_s, u"meeting"_s};
    for (int i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(recordingKindFromRawValue(kinds.at(i)), static_cast<RecordingKind>(i));
    const QStringList states{u"starting"_s, u"recording"_s, u"paused"_s};
    for (int i = 0; i < states.size(); ++i)
        EXPECT_EQ(recordingStateFromRawValue(states.at(i)), static_cast<LocalAPI::RecordingState>(i));
    // Wrong case, a trailing space and an empty text are refused by all three decoders: nothing is
    // trimmed or folded.
    for (const QString& raw : {u"Started"_s, u"started "_s, u"voicetyping"_s, u""_s}) {
        EXPECT_FALSE(recordingOutcomeFromRawValue(raw)) << raw.toStdString();
        EXPECT_FALSE(recordingKindFromRawValue(raw)) << raw.toStdString();
        EXPECT_FALSE(recordingStateFromRawValue(raw)) << raw.toStdString();
    }
}

// fromParams has no failure result: missing, null, mistyped or non-object params all mean not
// waiting. That makes a plain stop the fallback.
TEST(LocalApiRecordingStopParams, waitsOnlyForParamsWithABooleanWaitThatIsTrue) {
    struct Case {
        QJsonValue params;
        bool wait;
    };
    const Case cases[] = {
        {QJsonValue(QJsonValue::Undefined), false},
        {QJsonValue(QJsonValue::Null), false},
        {golden("{}"), false},
        {golden(R"({"wait":false})"), false},
        {golden(R"({"wait":true})"), true},
        {golden(R"({"wait":true,"extra":"x"})"), true},
        {golden(R"({"wait":"yes"})"), false},
        {golden(R"({"wait":1})"), false},
        {QJsonValue(1), false},
        {QJsonValue(u"wait"_s), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordingStopParams::fromParams(c.params).wait, c.wait) << QJsonDocument::fromVariant(c.params.toVariant()).toJson().constData();
    EXPECT_EQ(RecordingStopParams{true}.toJson(), golden(R"({"wait":true})"));
    // fromJson is the strict counterpart. The same mistyped wait that fromParams reads as false
    // gives no params at all here, while a missing wait still reads as false.
    EXPECT_FALSE(RecordingStopParams::fromJson(golden(R"({"wait":"yes"})")));
    EXPECT_EQ(RecordingStopParams::fromJson(golden("{}")), RecordingStopParams{false});
}

TEST(LocalApiRecordingControlResult, carriesTheNoteTextOnlyForAStopThatWaited) {
    struct Case {
        RecordingControlResult result;
        QJsonObject json;
    };
    // The last three braces are the note id, the note's text and its status, in that order; left
    // empty, they are absent from the JSON.
    RecordingControlResult started{RecordingOutcome::started, u"Recording started."_s, meetingStarting(), {}, {}, {}};
    RecordingControlResult stopped{RecordingOutcome::stopped, u"Recording stopped."_s, RecordingStatus::inactive(),
                                   kNoteId, {}, {}};
    // Copied from the stop that did not wait, so the two added fields are the only difference
    // between the expected records.
    RecordingControlResult waited = stopped;
    // The quotes and the line break have to be escaped in JSON. In the raw string of the matching
    // golden they are JSON escapes, which the parser turns back into these characters.
    waited.text = u"Hello \"there\"\nsecond line"_s;
    waited.noteStatus = u"normal"_s;
    const Case cases[] = {
        {started, golden(R"({"outcome":"started","message":"Recording started.","recording":{"active":true,)"
                         R"("kind":"meeting","state":"starting","meetingApp":"Zoom","meetingFinishing":false}})")},
        {stopped, golden(R"({"outcome":"stopped","message":"Recording stopped.",)"
                         R"("recording":{"active":false,"meetingFinishing":false},)"
                         R"("noteId":"6B29FC40-CA47-1067-B31D-00DD010662DA"})")},
        {waited, golden(R"({"outcome":"stopped","message":"Recording stopped.",)"
                        R"("recording":{"active":false,"meetingFinishing":false},)"
                        R"("noteId":"6B29FC40-CA47-1067-B31D-00DD010662DA",)"
                        R"("text":"Hello \"there\"\nsecond line","noteStatus":"normal"})")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.toJson(), c.json);
        EXPECT_EQ(RecordingControlResult::fromJson(c.json), c.result);
    }
}

TEST(LocalApiRecordingControlResult, refusesWhatDoesNotReadAsAResult) {
    // Outcome, message and recording are each required. The nested status follows its own rules,
    // so an active one without kind and state makes the entire result unreadable, and so does an
    // optional text of the wrong type.
    const char* cases[] = {
        R"({"message":"m","recording":{"active":false,"meetingFinishing":false}})",
        R"({"outcome":"stopped","recording":{"active":false,"meetingFinishing":false}})",
        R"({"outcome":"stopped","message":"m"})",
        R"({"outcome":"Stopped","message":"m","recording":{"active":false,"meetingFinishing":false}})",
        R"({"outcome":"stopped","message":"m","recording":{"active":true,"meetingFinishing":false}})",
        R"({"outcome":"stopped","message":"m","recording":"inactive"})",
        R"({"outcome":"stopped","message":7,"recording":{"active":false,"meetingFinishing":false}})",
        R"({"outcome":"stopped","message":"m","recording":{"active":false,"meetingFinishing":false},"text":5})",
    };
    for (const char* text : cases)
        EXPECT_FALSE(RecordingControlResult::fromJson(golden(text))) << text;
}

TEST(LocalApiBuildProvenanceStatus, writesABuildWithoutAReceiptAsTheFlagAndTheSevenDetectorSettings) {
    const QJsonObject json = withoutReceipt().toJson();
    EXPECT_EQ(json, golden((std::string(R"({"receiptAvailable":false,)") + kVadGolden + "}").c_str()));
    // One flag plus seven settings. Receipt fields that are absent are not written as null, which
    // would raise this count.
    EXPECT_EQ(json.size(), 8);
    EXPECT_EQ(BuildProvenanceStatus::fromJson(json), withoutReceipt());
}

TEST(LocalApiBuildProvenanceStatus, writesEveryReceiptFieldItHasUnderItsKey) {
    // Starting from the smallest record keeps the detector settings filled in, as reading back
    // requires them with or without a receipt.
    BuildProvenanceStatus status = withoutReceipt();
    status.receiptAvailable = true;
    status.schemaVersion = u"1"_s;
    status.sourceCommit = u"0123abcd"_s;
    status.sourceTree = u"clean"_s;
    // False here is a value, not an absence: the field is optional, so it has to be written and
    // come back as false.
    status.trackedSourceDirty = false;
    status.configuration = u"Release"_s;
    status.sdkName = u"debian-12"_s;
    status.architectures = u"x86_64"_s;
    // 64 characters is the length of a SHA-256 digest in hexadecimal. Each digest uses its own
    // letter, so two swapped keys would make the comparison fail.
    status.executableSHA256 = QString(64, u'a');
    status.virevidFrameworkSHA256 = QString(64, u'b');
    status.sileroModelSHA256 = QString(64, u'c');
    status.speechToolkitRevision = u"r1"_s;
    status.speechModelLibraryRevision = u"r2"_s;
    status.arrayFrameworkRevision = u"r3"_s;
    status.languageModelLibraryRevision = u"r4"_s;
    status.tokenizerRevision = u"r5"_s;
    status.mlxMetallibManifestSHA256 = QString(64, u'd');
    status.qwenModelRevision = u"q1"_s;
    status.qwenArtifactMerkleSHA256 = QString(64, u'e');
    const QJsonObject json = status.toJson();
    // The first piece is wrapped in std::string because two string literals cannot be joined with
    // a plus. The raw pieces break off right after an opening quote, and the next raw piece starts
    // with the closing one.
    const std::string text =
        std::string(R"({"receiptAvailable":true,"schemaVersion":"1","sourceCommit":"0123abcd","sourceTree":"clean",)"
                    R"("trackedSourceDirty":false,"configuration":"Release","sdkName":"debian-12","architectures":"x86_64",)") +
        R"("executableSHA256":")" + std::string(64, 'a') + R"(","virevidFrameworkSHA256":")" + std::string(64, 'b') +
        R"(","sileroModelSHA256":")" + std::string(64, 'c') +
        R"(","speechToolkitRevision":"r1","speechModelLibraryRevision":"r2","arrayFrameworkRevision":"r3",)"
        R"("languageModelLibraryRevision":"r4","tokenizerRevision":"r5","mlxMetallibManifestSHA256":")" +
        std::string(64, 'd') + R"(","qwenModelRevision":"q1","qwenArtifactMerkleSHA256":")" + std::string(64, 'e') +
        "\"," + kVadGolden + "}";
    EXPECT_EQ(json, golden(text.c_str()));
    EXPECT_EQ(BuildProvenanceStatus::fromJson(json), status);
}

TEST(LocalApiBuildProvenanceStatus, refusesAReceiptWithoutItsFlagOrADetectorSetting) {
    // A record without a receipt contains nothing but required keys, so removing any one of them
    // must make it unreadable. An optional field added to withoutReceipt() would break this loop.
    const QJsonObject complete = withoutReceipt().toJson();
    for (const QString& key : complete.keys()) {
        QJsonObject missing = complete;
        missing.remove(key);
        EXPECT_FALSE(BuildProvenanceStatus::fromJson(missing)) << key.toStdString();
    }
    QJsonObject fractional = complete;
    // The padding is a whole number of milliseconds; 300.5 is refused rather than rounded.
    fractional.insert(u"vadSpeechPadMS"_s, 300.5);
    EXPECT_FALSE(BuildProvenanceStatus::fromJson(fractional));
    QJsonObject wrongType = complete;
    // The source commit may be missing, but once present it must be text.
    wrongType.insert(u"sourceCommit"_s, 5);
    EXPECT_FALSE(BuildProvenanceStatus::fromJson(wrongType));
}

TEST(LocalApiStatusResult, writesEveryFieldAndItsTwoNestedRecords) {
    // Filled by position, so the order of the members matters. The version and the build share one
    // text here, which means this test would not notice the two being swapped.
    StatusResult status{u"1.4"_s, u"1.4"_s, 3, 4242, u"3F2A9C01-B7D4-4E5F-9A1B-2C3D4E5F6A7B"_s,
                        u"/usr/bin/murmurscribe"_s, u"virevid"_s, u"en"_s, u"Virevid Small"_s, true, false, 12,
                        withoutReceipt(), RecordingStatus::inactive()};
    const std::string text =
        std::string(R"({"appVersion":"1.4","appBuild":"1.4","protocolVersion":3,"pid":4242,)"
                    R"("instanceNonce":"3F2A9C01-B7D4-4E5F-9A1B-2C3D4E5F6A7B","executablePath":"/usr/bin/murmurscribe",)"
                    R"("backend":"virevid","activeLanguage":"en","modelDisplayName":"Virevid Small","modelLoaded":true,)"
                    R"("canTranscribe":false,"messageCount":12,"buildProvenance":{"receiptAvailable":false,)") +
        kVadGolden + R"(},"recording":{"active":false,"meetingFinishing":false}})";
    EXPECT_EQ(status.toJson(), golden(text.c_str()));
    EXPECT_EQ(StatusResult::fromJson(status.toJson()), status);
    // Looks at the written bytes, because parsed JSON no longer shows whether a slash was escaped.
    EXPECT_TRUE(LocalApiJson::writeCompact(status.toJson()).value_or(QByteArray()).contains(R"("\/usr\/bin\/murmurscribe")"));

    // The two nested records are optional: unset, their keys disappear instead of becoming null,
    // and the result still reads back as equal.
    status.buildProvenance.reset();
    status.recording.reset();
    EXPECT_FALSE(status.toJson().contains(u"buildProvenance"_s));
    EXPECT_FALSE(status.toJson().contains(u"recording"_s));
    EXPECT_EQ(StatusResult::fromJson(status.toJson()), status);
}

TEST(LocalApiStatusResult, refusesAResultWithAMissingOrWrongField) {
    // The build differs from the version here, and both nested records are present so that the
    // loop can tell optional keys from required ones.
    const StatusResult status{u"1.4"_s, u"0"_s, 3, 4242, u"N"_s, u"unknown"_s, u"parakeet"_s, u"auto"_s,
                              u"Parakeet"_s, false, false, 0, withoutReceipt(), RecordingStatus::inactive()};
    const QJsonObject complete = status.toJson();
    for (const QString& key : complete.keys()) {
        // These two may be missing, so removing them would leave a readable result.
        if (key == u"buildProvenance"_s || key == u"recording"_s)
            continue;
        QJsonObject missing = complete;
        missing.remove(key);
        EXPECT_FALSE(StatusResult::fromJson(missing)) << key.toStdString();
    }
    // 4294967296 is 2 to the power of 32, one past the largest unsigned 32-bit number, so it is
    // refused for its size although it is whole. The number 1 does not pass as true. The nested
    // records may be absent, but a present one that cannot be read refuses the whole result
    // instead of counting as absent.
    const std::pair<QString, QJsonValue> wrong[] = {
        {u"pid"_s, 4294967296.0},
        {u"pid"_s, u"4242"_s},
        {u"messageCount"_s, 1.5},
        {u"modelLoaded"_s, 1},
        {u"recording"_s, golden(R"({"active":true,"meetingFinishing":false})")},
        {u"buildProvenance"_s, golden(R"({"receiptAvailable":false})")},
    };
    for (const auto& [key, value] : wrong) {
        // A fresh copy for each row keeps one wrong value from hiding the effect of the next.
        QJsonObject broken = complete;
        broken.insert(key, value);
        EXPECT_FALSE(StatusResult::fromJson(broken)) << key.toStdString();
    }
}
