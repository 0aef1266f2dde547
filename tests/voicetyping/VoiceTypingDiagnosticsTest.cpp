/*
 * Checks how voice-typing diagnostic events are cleaned, written to JSON, read back and printed as
 * one-line summaries. Two fixtures feed the event tests: an event with its optional fields set,
 * and a JSON record with just the keys that reading demands. Tests pass one of them through
 * toJson, fromJson and summaryLine, often after changing a single key or field, so a failure
 * points at that change. The error code test instead fills a fake store and asks which code is
 * reported. Expected texts are spelled out, so a changed key, word or order shows up here.
 */
#include "voicetyping/VoiceTypingDiagnostics.h"

#include "core/StoredJson.h"
#include "fakes/voicetyping/FakeVoiceTypingDiagnostics.h"
#include "support/PrintTo.h"

#include <QDateTime>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Event = VoiceTypingDiagnostics::Event;

// Handed to summaryLine as its date formatter. Qt writes a trailing Z for a UTC date, so the
// expected lines also pin that the date passed in is UTC.
QString isoDate(const QDateTime& date) { return date.toString(Qt::ISODateWithMs); }

// An event with every field set, readiness ones included.
Event fullEvent() {
    Event event;
    // The value counts seconds from 2001-01-01 UTC: 9131 days × 86400 = 788918400. The quarter
    // second is exact in binary, so a test can compare the double with plain equality.
    event.timestamp = 788918400.25; // 2026-01-01T00:00:00.250Z
    event.sessionID = QUuid(u"6f1c2d3e-4a5b-4c6d-8e7f-8091a2b3c4d5"_s);
    event.schemaVersion = 10;
    event.appVersion = u"0.1.0"_s;
    event.appBuild = u"42"_s;
    event.sourceCommit = u"abc123"_s;
    event.sourceTree = u"clean"_s;
    event.trackedSourceDirty = false;
    event.processLaunchID = QUuid(u"a1b2c3d4-0000-4000-8000-000000000001"_s);
    event.modelReadyAtStart = true;
    event.tailGraceMs = 350;
    event.tailPolicy = u"adaptive"_s;
    event.inputMode = u"final_paste"_s;
    event.trigger = u"fn_hold"_s;
    // This stage is what lets summaryLine print the readiness fields set further down; under the
    // paste stage they stay in the event but not in the line.
    event.stage = VoiceTypingStage::audioReadiness;
    event.stageElapsedMs = 12;
    event.totalElapsedMs = 340;
    event.backend = u"parakeet"_s;
    event.model = u"parakeet-tdt-0.6b-v2"_s;
    event.inputRoute = VoiceTypingInputRoute::builtIn;
    event.sampleRateHz = 16000;
    event.targetBundleID = u"com.google.Chrome"_s;
    // Counted among the JSON keys, but the expected summary line has no place for it.
    event.uptimeSeconds = 1234.5;
    event.outcome = u"frames_received"_s;
    event.errorCode = u"E#1"_s;
    event.readinessCohort = u"warm"_s;
    event.actualInputRoute = u"built_in"_s;
    event.audioStartPath = u"prewarmed"_s;
    event.requestToFirstFrameMs = 41;
    event.startToFirstFrameMs = 17;
    event.requestToFirstVoiceMs = 230;
    event.renderErrorCount = 3;
    event.renderErrorClass = u"other"_s;
    event.lastRenderStatus = -50;
    event.framesReceived = 16000;
    event.peakDbfs = u"-6.0"_s;
    event.exactZeroSession = false;
    event.silenceAlert = u"none"_s;
    event.micAuth = u"authorized"_s;
    event.inputSelection = u"manual"_s;
    event.inputDevice = u"usb"_s;
    event.inputMuted = true;
    return event;
}

// The fields a record of the first version had.
QJsonObject legacyRecord() {
    // These twelve keys are also the required ones, so taking out one of them must make reading
    // throw. The session ID is in upper case because toJson writes it that way, which lets the
    // record be compared whole after a round trip.
    return QJsonObject {
        {u"timestamp"_s, 788918400.0},  {u"sessionID"_s, u"0A1B2C3D-0000-4000-8000-000000000002"_s},
        {u"trigger"_s, u"fn_hold"_s},   {u"stage"_s, u"paste"_s},
        {u"stageElapsedMs"_s, 5},       {u"totalElapsedMs"_s, 900},
        {u"backend"_s, u"virevid"_s},   {u"model"_s, u"ggml-small"_s},
        {u"inputRoute"_s, u"usb"_s},    {u"sampleRateHz"_s, 16000},
        {u"targetBundleID"_s, u"unknown"_s}, {u"outcome"_s, u"pasted"_s},
    };
}

} // namespace

// Replacement goes character by character and does not merge runs: a carriage return and a line
// feed become two "_". Letters and digits of other scripts stay, and so do the full stop, hyphen,
// plus, colon and underscore, while a slash, quotes, braces and spaces are replaced.
TEST(VoiceTypingDiagnostics, sanitizeKeepsLettersOfAnyScriptAndReplacesEverythingElse) {
    struct Case {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {u"line one\nline two"_s, u"line_one_line_two"_s},
        {u"a\r\nb"_s, u"a__b"_s},
        {u"a\u2028b\u0085c"_s, u"a_b_c"_s},
        {u"com.apple/Terminal"_s, u"com.apple_Terminal"_s},
        // One scalar outside the basic plane is one "_", not two.
        {u"ok 😀!"_s, u"ok___"_s},
        {u"v1.2-rc+3:x_y"_s, u"v1.2-rc+3:x_y"_s},
        {u"Grüße Привет 日本語 ١٢٣"_s, u"Grüße_Привет_日本語_١٢٣"_s},
        // A combining mark is kept with its letter.
        {u"e\u0301"_s, u"e\u0301"_s},
        {u"\"quoted\" = {json}"_s, u"_quoted_____json_"_s},
        {QString(QChar(0xD800)) + u"x"_s, u"_x"_s},
        {u""_s, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(VoiceTypingDiagnostics::sanitize(c.text), c.expected);
    }
}

TEST(VoiceTypingDiagnostics, sanitizeKeepsTheFirst120Characters) {
    const QString long200 = QString(200, u'a');
    EXPECT_EQ(VoiceTypingDiagnostics::sanitize(long200), QString(120, u'a'));
    // Characters, not code units: a letter with its mark counts once.
    QString accented;
    // 130 pairs of letter and mark are 260 code units. The limit of 120 characters leaves 120
    // pairs, which is 240 units; a limit on units would leave 60 pairs.
    for (int i = 0; i < 130; ++i)
        accented += u"e\u0301"_s;
    const QString cut = VoiceTypingDiagnostics::sanitize(accented);
    EXPECT_EQ(cut.size(), 240);
    // A cut between a letter and its mark would leave a bare "e" at the end.
    EXPECT_TRUE(cut.endsWith(u"e\u0301"_s));
}

TEST(VoiceTypingDiagnostics, stagesAndRoutesDecodeOnlyFromTheirStoredTexts) {
    EXPECT_EQ(voiceTypingStageFromRaw(u"gate_acquired"), VoiceTypingStage::gateAcquired);
    EXPECT_EQ(voiceTypingStageFromRaw(u"audio_readiness"), VoiceTypingStage::audioReadiness);
    // The enumerator's own name is not a stored text, so it gives no value.
    EXPECT_EQ(voiceTypingStageFromRaw(u"gateAcquired"), std::nullopt);
    EXPECT_EQ(voiceTypingInputRouteRawText(VoiceTypingInputRoute::builtIn), u"built_in"_s);
    EXPECT_EQ(voiceTypingInputRouteFromRaw(u"built_in"), VoiceTypingInputRoute::builtIn);
    EXPECT_EQ(voiceTypingInputRouteFromRaw(u"builtIn"), std::nullopt);
    // Walks the stages by number, which relies on failed being the last enumerator and on values
    // without gaps. A stage placed after failed would not be visited.
    for (int s = 0; s <= int(VoiceTypingStage::failed); ++s) {
        const auto stage = VoiceTypingStage(s);
        EXPECT_EQ(voiceTypingStageFromRaw(voiceTypingStageRawText(stage)), stage);
    }
}

TEST(VoiceTypingDiagnostics, eventJsonKeepsEveryFieldAndLeavesAbsentOnesOut) {
    const Event full = fullEvent();
    const QJsonObject json = full.toJson();
    // The IDs were built from lower-case text, so this pins the upper-case form in which they are
    // written.
    EXPECT_EQ(json.value(u"sessionID"_s).toString(), u"6F1C2D3E-4A5B-4C6D-8E7F-8091A2B3C4D5"_s);
    EXPECT_EQ(json.value(u"processLaunchID"_s).toString(), u"A1B2C3D4-0000-4000-8000-000000000001"_s);
    EXPECT_EQ(json.value(u"inputRoute"_s).toString(), u"built_in"_s);
    EXPECT_EQ(json.value(u"stage"_s).toString(), u"audio_readiness"_s);
    EXPECT_EQ(json.value(u"timestamp"_s).toDouble(), 788918400.25);
    // One key for each field that fullEvent sets. A new field needs a value there and a higher
    // count here, or its round trip goes unchecked.
    EXPECT_EQ(json.size(), 42);
    // Through the text form, as the file holds it.
    const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(json).toJson(QJsonDocument::Compact)).object();
    EXPECT_EQ(Event::fromJson(reread), full);

    const Event legacy = Event::fromJson(legacyRecord());
    // Equality with the input shows that reading does not fill absent keys with values that would
    // then be written out. Fillers such as "legacy" belong to the summary line.
    EXPECT_EQ(legacy.toJson(), legacyRecord());
    EXPECT_FALSE(legacy.toJson().contains(u"schemaVersion"_s));
    EXPECT_FALSE(legacy.toJson().contains(u"errorCode"_s));
}

TEST(VoiceTypingDiagnostics, recordsWithoutARequiredKeyOrOfTheWrongTypeDoNotRead) {
    const QStringList required {u"timestamp"_s, u"sessionID"_s,      u"trigger"_s, u"stage"_s,
                                u"stageElapsedMs"_s, u"totalElapsedMs"_s, u"backend"_s, u"model"_s,
                                u"inputRoute"_s, u"sampleRateHz"_s, u"targetBundleID"_s, u"outcome"_s};
    for (const QString& key : required) {
        SCOPED_TRACE(key.toStdString());
        // A fresh copy for each key, so exactly one is missing.
        QJsonObject record = legacyRecord();
        record.remove(key);
        EXPECT_THROW(Event::fromJson(record), StoredJsonError);
    }
    struct Case {
        QString key;
        QJsonValue value;
    };
    // In order: a number where text belongs, text that is no UUID, a fraction in a whole number,
    // text for a number, 2^32, which 32 bits cannot hold, and a negative count. The last three
    // keys are not in the legacy record, so a key that may be absent must still hold a valid value
    // when it is there.
    const Case wrong[] = {
        {u"stage"_s, 3},
        {u"sessionID"_s, u"not-a-uuid"_s},
        {u"totalElapsedMs"_s, 1.5},
        {u"schemaVersion"_s, u"10"_s},
        {u"lastRenderStatus"_s, 4294967296.0},
        {u"renderErrorCount"_s, -1},
    };
    for (const Case& c : wrong) {
        SCOPED_TRACE(c.key.toStdString());
        QJsonObject record = legacyRecord();
        record.insert(c.key, c.value);
        EXPECT_THROW(Event::fromJson(record), StoredJsonError);
    }
}

// A stage of the wrong type throws, but an unfamiliar text still reads. The raw decoders give no
// value for such a text and fromJson puts a fallback in its place, so one new word does not make a
// whole record unreadable.
TEST(VoiceTypingDiagnostics, unknownStagesReadAsFailedAndUnknownRoutesAsExternal) {
    QJsonObject record = legacyRecord();
    record.insert(u"stage"_s, u"warp_drive_engaged"_s);
    record.insert(u"inputRoute"_s, u"satellite"_s);
    const Event event = Event::fromJson(record);
    EXPECT_EQ(event.stage, VoiceTypingStage::failed);
    EXPECT_EQ(event.inputRoute, VoiceTypingInputRoute::external);
}

TEST(VoiceTypingDiagnostics, summaryLineOfAReadinessEvent) {
    // Both IDs are cut to their first eight hex digits, and the error code comes last, after the
    // readiness block.
    EXPECT_EQ(VoiceTypingDiagnostics::summaryLine(fullEvent(), isoDate),
              u"2026-01-01T00:00:00.250Z session=6F1C2D3E schema=10 app=0.1.0 build=42 commit=abc123 tree=clean "
              "dirty=false process=A1B2C3D4 model_ready_at_start=true tail_grace_ms=350 tail_policy=adaptive "
              "input_mode=final_paste trigger=fn_hold stage=audio_readiness stage_ms=12 total_ms=340 "
              "backend=parakeet model=parakeet-tdt-0.6b-v2 input=built_in sample_rate_hz=16000 "
              "target=com.google.Chrome outcome=frames_received readiness_cohort=warm actual_input=built_in "
              "audio_start_path=prewarmed request_to_first_frame_ms=41 start_to_first_frame_ms=17 "
              "request_to_first_voice_ms=230 render_errors=3 render_error_class=other last_render_status=-50 "
              "frames_received=16000 peak_dbfs=-6.0 exact_zero_session=false silence_alert=none "
              "mic_auth=authorized input_selection=manual input_device=usb input_muted=true error=E#1"_s);

    // Absent readiness values: milliseconds print "none", the rest "unknown";
    // without a frame count the frame block is left out.
    Event sparse = fullEvent();
    // The cohort has a word of its own for absence, "unlabelled".
    sparse.readinessCohort.reset();
    sparse.requestToFirstFrameMs.reset();
    sparse.renderErrorCount.reset();
    // The fields printed after the count, from peak_dbfs to input_muted, are still set in this
    // event. They drop out of the line because the count is gone.
    sparse.framesReceived.reset();
    // Without a code no error part is printed, so the line can end at last_render_status.
    sparse.errorCode.reset();
    const QString line = VoiceTypingDiagnostics::summaryLine(sparse, isoDate);
    EXPECT_TRUE(line.endsWith(u"readiness_cohort=unlabelled actual_input=built_in audio_start_path=prewarmed "
                              "request_to_first_frame_ms=none start_to_first_frame_ms=17 "
                              "request_to_first_voice_ms=230 render_errors=unknown render_error_class=other "
                              "last_render_status=-50"_s))
        << line.toStdString();

    // Readiness fields print on readiness events only.
    Event stage = fullEvent();
    stage.stage = VoiceTypingStage::paste;
    EXPECT_FALSE(VoiceTypingDiagnostics::summaryLine(stage, isoDate).contains(u"readiness_cohort="_s));
}

TEST(VoiceTypingDiagnostics, summaryLineOfALegacyRecord) {
    const Event legacy = Event::fromJson(legacyRecord());
    // The fillers differ by field: schema 1, "legacy" for app, build, process and input mode,
    // "unavailable" for commit and tree, "unknown" for the dirty flag, model readiness and the
    // tail values. The target's "unknown" is no filler; it comes from the record itself.
    EXPECT_EQ(VoiceTypingDiagnostics::summaryLine(legacy, isoDate),
              u"2026-01-01T00:00:00.000Z session=0A1B2C3D schema=1 app=legacy build=legacy commit=unavailable "
              "tree=unavailable dirty=unknown process=legacy model_ready_at_start=unknown tail_grace_ms=unknown "
              "tail_policy=unknown input_mode=legacy trigger=fn_hold stage=paste stage_ms=5 total_ms=900 "
              "backend=virevid model=ggml-small input=usb sample_rate_hz=16000 target=unknown outcome=pasted"_s);
}

// The newest event that carries a code decides, even behind newer events
// without one; an empty code is still a code, and support reads it as none.
TEST(VoiceTypingDiagnostics, lastErrorCodeIsTheNewestEventsCode) {
    // Sets the code and leaves the other fields at their defaults, so the place in the list is
    // what marks an event as newer.
    const auto withCode = [](std::optional<QString> code) {
        Event event;
        event.errorCode = std::move(code);
        return event;
    };
    struct Case {
        const char* name;
        QList<Event> events;
        QString expected;
    };
    // Lists run from oldest to newest, so the last entry is looked at first.
    const Case cases[] = {
        {"no events", {}, u"none"_s},
        {"no codes", {withCode(std::nullopt), withCode(std::nullopt)}, u"none"_s},
        {"newest wins", {withCode(u"model_not_loaded"_s), withCode(u"recording_start"_s)}, u"recording_start"_s},
        {"newer events without a code",
         {withCode(u"audio_unit_start:-50"_s), withCode(std::nullopt), withCode(std::nullopt)},
         u"audio_unit_start:-50"_s},
        {"an empty code", {withCode(u"model_not_loaded"_s), withCode(u""_s)}, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVoiceTypingDiagnostics diagnostics;
        diagnostics.stored = c.events;
        EXPECT_EQ(diagnostics.lastErrorCode(), c.expected);
    }
}
