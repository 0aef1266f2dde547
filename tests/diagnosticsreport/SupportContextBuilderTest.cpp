/*
 * Covers the two texts SupportContextBuilder makes from settings, clock, permission answers and
 * callbacks: a block of key=value rows and a longer privacy-safe report body. SupportRig holds the
 * sources with fixed answers; a test changes the rig, asks it for a builder and compares the whole
 * text or a row picked by its zero-based index. Breadcrumbs reach the builder through the shared
 * settings store, and voice typing events through the fake's stored list, oldest first. The
 * callbacks capture the rig, so it must outlive the builder.
 */
#include "diagnosticsreport/SupportContextBuilder.h"

#include "core/StoredJson.h"
#include "diagnostics/SupportBreadcrumbs.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeAccessibilityTrust.h"
#include "fakes/platform/FakeMicrophoneAuthorization.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/voicetyping/FakeVoiceTypingDiagnostics.h"
#include "support/PrintTo.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kSupportNow = 1'800'000'000.0; // 2027-01-15T08:00:00Z

// A wall clock that counts its readings.
class SupportCountingClock final : public Clock {
public:
    double nowSeconds() const override {
        ++readings;
        return kSupportNow;
    }
    double monotonicSeconds() const override { return 1000.0; }
    // Mutable because nowSeconds is const. A test reads the count to see how often building the
    // block asks for the time.
    mutable int readings = 0;
};

// Every source of the block and of the report's head, each answering a
// fixed text the test can find again.
struct SupportRig {
    FakeSettingsStore settings;
    SupportCountingClock clock;
    FakeMicrophoneAuthorization microphone{MicrophoneAuthorizationStatus::authorized};
    FakeAccessibilityTrust accessibility;
    FakeVoiceTypingDiagnostics voiceTyping;
    // Read through a callback at the time of use, so a change is seen even by a builder made
    // earlier. Empty means no active backend and prints model=unknown.
    std::optional<QString> backend = u"parakeet"_s;
    std::optional<QString> virevidModel;
    // Empty until the input device callback runs, so a test can tell a request with false from no
    // request at all.
    std::optional<bool> askedPreferBuiltIn;
    // Empty selects the default name. Unlike the backend it is read when builder() runs, so it has
    // to be set before that call.
    std::optional<QString> speakerModelName;

    // Each call makes a fresh builder. The lambdas that hold this must not run after the rig is
    // gone; the others return constant text, so no test depends on the machine's disks, models or
    // audio devices.
    SupportContextBuilder builder() {
        return SupportContextBuilder({
            .settings = settings,
            .clock = clock,
            .version = {u"0.4.1"_s, u"0.4.1"_s},
            .operatingSystem = u"Debian GNU/Linux 12 (bookworm)"_s,
            .machine = u"x86_64"_s,
            .locale = u"de_CH"_s,
            .microphone = microphone,
            .accessibility = accessibility,
            .voiceTyping = voiceTyping,
            .activeBackend = [this] { return backend; },
            .selectedVirevidModel = [this] { return virevidModel; },
            .virevidEncoderLine = [] { return u"virevid_encoder=not_loaded_this_launch"_s; },
            .screenRecordingLine = [] { return u"screen_recording=granted"_s; },
            .inputDeviceLine =
                [this](bool preferBuiltIn) {
                    askedPreferBuiltIn = preferBuiltIn;
                    return u"input_device=selection:automatic,resolved:usb,sample_rate_hz:48000,prefer_builtin:%1"_s.arg(
                        preferBuiltIn ? u"true"_s : u"false"_s);
                },
            .historyIndexWriteSummary = [] { return u"atomicFallbackWrites=0 failedWrites=0"_s; },
            .historyIndexSnapshotCacheSummary = [] { return u"snapshotCache=hit snapshotCacheMismatches=0"_s; },
            .modelStorageFreeSpace = [] { return u"120 GB (threshold 15 GB)"_s; },
            .libraryFreeSpace = [] { return u"80 GB"_s; },
            .virevidModelFiles = [] { return u"ggml-small=f16, ggml-large-v3-turbo=not_installed"_s; },
            .virevidModelLoad = [] { return u"not_attempted_this_launch"_s; },
            .speakerModel = [] { return u"not_installed archive=none manifest=none units=all last_check=not_checked"_s; },
            .computeLines =
                [] {
                    return QStringList{u"Compute: CPU"_s, u"  2027-01-15T07:59:00Z cpu_only"_s};
                },
            .speakerModelName = speakerModelName.value_or(u"Nemotron 3"_s),
        });
    }
};

VoiceTypingDiagnostics::Event supportEvent(double secondsSince1970, VoiceTypingStage stage,
                                           std::optional<QString> errorCode) {
    VoiceTypingDiagnostics::Event event;
    // Takes Unix seconds from the test but stores seconds from the stored JSON's reference date,
    // which is why the offset is subtracted.
    event.timestamp = secondsSince1970 - StoredJson::kReferenceDateOffset;
    event.sessionID = QUuid(u"6f1c2d3e-4a5b-4c6d-8e7f-8091a2b3c4d5"_s);
    event.trigger = u"fn_hold"_s;
    event.stage = stage;
    event.backend = u"parakeet"_s;
    event.model = u"parakeet-tdt-0.6b-v3"_s;
    // The outcome follows from the code: a given code makes it failed, none makes it ok.
    event.outcome = errorCode ? u"failed"_s : u"ok"_s;
    event.errorCode = std::move(errorCode);
    return event;
}

} // namespace

TEST(SupportContextBuilder, theBlockHasItsRowsInOrder) {
    SupportRig rig;
    // Makes the input device row end in prefer_builtin:true; with the key absent, as in the next
    // test, it ends in false.
    rig.settings.setValue(u"voiceTypingPreferBuiltInMic"_s, true);
    SupportBreadcrumbs::recordLastRecordingTrigger(rig.settings, u"shortcut"_s, kSupportNow - 120);
    // 300 seconds old, so the row shows unsupported@5m. The trigger row shows no age, although its
    // breadcrumb is dated too.
    SupportBreadcrumbs::recordLastImportRejection(rig.settings, u"unsupported"_s, kSupportNow - 300);
    // The raw code model_not_loaded doesn't appear in the block; it comes out as
    // VT_MODEL_NOT_READY.
    rig.voiceTyping.stored = {supportEvent(kSupportNow - 60, VoiceTypingStage::failed, u"model_not_loaded"_s)};

    EXPECT_EQ(rig.builder().buildSupportContext(u"settings-feedback"_s),
              u"[Murmurscribe Support Context]\n"
              "platform=linux\n"
              "channel=source\n"
              "version=0.4.1\n"
              "build=0.4.1\n"
              "os=Debian GNU/Linux 12 (bookworm)\n"
              "hardware=x86_64\n"
              "locale=de_CH\n"
              "model=parakeet\n"
              "virevid_encoder=not_loaded_this_launch\n"
              "feature=support\n"
              "permissions=microphone:granted,accessibility:granted\n"
              "screen_recording=granted\n"
              "input_device=selection:automatic,resolved:usb,sample_rate_hz:48000,prefer_builtin:true\n"
              "last_error=VT_MODEL_NOT_READY\n"
              "trigger=shortcut\n"
              "last_import_rejection=unsupported@5m\n"
              "support_entry=settings-feedback"_s);
    EXPECT_EQ(rig.askedPreferBuiltIn, true);
    // The two breadcrumb rows read the clock apart.
    EXPECT_EQ(rig.clock.readings, 2);
}

// Eighteen lines, or nineteen when a persist failure adds its detail; the
// entry name is always the last.
TEST(SupportContextBuilder, theBlockHasOneLinePerRowExceptTheImports) {
    SupportRig rig;
    // Made before the failure is recorded and used again afterwards: the second block shows the
    // failure, so the settings are read at each build rather than kept from construction.
    const SupportContextBuilder builder = rig.builder();
    QStringList lines = builder.buildSupportContext(u"sidebar-feedback"_s).split(u'\n');
    EXPECT_EQ(lines.size(), 18);
    // An empty store still fills its rows: none for the error and the rejection, unknown for the
    // trigger. That keeps the indexes of the rows after them fixed.
    EXPECT_EQ(lines.value(14), u"last_error=none"_s);
    EXPECT_EQ(lines.value(15), u"trigger=unknown"_s);
    EXPECT_EQ(lines.value(16), u"last_import_rejection=none"_s);
    EXPECT_EQ(lines.last(), u"support_entry=sidebar-feedback"_s);
    EXPECT_EQ(lines.value(13), u"input_device=selection:automatic,resolved:usb,sample_rate_hz:48000,prefer_builtin:false"_s);

    // One record feeds two rows. 7200 seconds give @2h on both; the rejection row says
    // persist_failed, and the detail row puts the age between the first word and the rest, as in
    // write_failed@2h errno=ENOSPC.
    SupportBreadcrumbs::recordImportPersistFailure(rig.settings, u"write_failed errno=ENOSPC"_s, kSupportNow - 7200);
    lines = builder.buildSupportContext(u"diagnostics-copy"_s).split(u'\n');
    ASSERT_EQ(lines.size(), 19);
    EXPECT_EQ(lines.value(16), u"last_import_rejection=persist_failed@2h"_s);
    EXPECT_EQ(lines.value(17), u"last_import_persist_failure=write_failed@2h errno=ENOSPC"_s);
    EXPECT_EQ(lines.last(), u"support_entry=diagnostics-copy"_s);
}

// A persist failure from 31 days ago is removed while the block is built,
// and neither it nor its rejection is shown.
TEST(SupportContextBuilder, buildingTheBlockForgetsAStalePersistFailure) {
    SupportRig rig;
    SupportBreadcrumbs::recordImportPersistFailure(rig.settings, u"write_failed"_s, kSupportNow - 31 * 86'400.0);
    const QString block = rig.builder().buildSupportContext(u"diagnostics-export"_s);
    // Searches for two rows joined by one newline, which shows that no persist failure row stands
    // between them.
    EXPECT_TRUE(block.contains(u"\nlast_import_rejection=none\nsupport_entry=diagnostics-export"_s)) << block.toStdString();
    // The failure's text and its time are separate keys, and both have to be gone.
    EXPECT_FALSE(rig.settings.contains(u"support.lastImportPersistFailure"_s));
    EXPECT_FALSE(rig.settings.contains(u"support.lastImportPersistFailureAt"_s));
}

TEST(SupportContextBuilder, theModelRowNamesTheVirevidModelOnlyForVirevid) {
    struct Case {
        std::optional<QString> backend;
        std::optional<QString> virevidModel;
        QString expected;
    };
    // The backend's name is printed as it stands except for the exact word virevid, which takes
    // the selected model as a suffix. The comparison is case-sensitive, so Virevid gets none. A
    // missing model gives virevid-unknown, and with no backend the selected model is ignored and
    // the row says unknown.
    const Case cases[] = {
        {u"parakeet"_s, u"ggml-small"_s, u"model=parakeet"_s},
        {u"virevid"_s, u"ggml-large-v3-turbo"_s, u"model=virevid-ggml-large-v3-turbo"_s},
        {u"virevid"_s, std::nullopt, u"model=virevid-unknown"_s},
        {u"Virevid"_s, u"ggml-small"_s, u"model=Virevid"_s},
        {std::nullopt, u"ggml-small"_s, u"model=unknown"_s},
        {u"appleSpeechTranscriber"_s, std::nullopt, u"model=appleSpeechTranscriber"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        SupportRig rig;
        rig.backend = c.backend;
        rig.virevidModel = c.virevidModel;
        EXPECT_EQ(rig.builder().modelLine(), c.expected);
        EXPECT_TRUE(rig.builder().buildSupportContext(u"x"_s).split(u'\n').contains(c.expected));
    }
}

TEST(SupportContextBuilder, thePermissionsRowMapsTheAnswersToThreeWords) {
    struct Case {
        MicrophoneAuthorizationStatus microphone;
        bool trusted;
        QString expected;
    };
    // Restricted and denied share the word denied, while an undecided microphone keeps its own
    // word. Accessibility is a yes or no, so it has just granted and denied.
    const Case cases[] = {
        {MicrophoneAuthorizationStatus::notDetermined, true, u"permissions=microphone:not-determined,accessibility:granted"_s},
        {MicrophoneAuthorizationStatus::restricted, true, u"permissions=microphone:denied,accessibility:granted"_s},
        {MicrophoneAuthorizationStatus::denied, false, u"permissions=microphone:denied,accessibility:denied"_s},
        {MicrophoneAuthorizationStatus::authorized, false, u"permissions=microphone:granted,accessibility:denied"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        SupportRig rig;
        rig.microphone.setStatus(c.microphone);
        rig.accessibility.trusted = c.trusted;
        // Index 11 is the twelfth row, counting the heading as 0. QStringList::value gives an
        // empty string past the end, so a missing row fails the comparison instead of crashing.
        EXPECT_EQ(rig.builder().buildSupportContext(u"x"_s).split(u'\n').value(11), c.expected);
        // Asking never prompts.
        EXPECT_EQ(rig.accessibility.promptCount, 0);
        EXPECT_EQ(rig.microphone.prompts(), 0);
    }
}

TEST(SupportContextBuilder, theLastErrorRowIsTheStableCodeOfTheNewestCode) {
    SupportRig rig;
    // The newest event has no code and doesn't reset the row to none. The newest one that has a
    // code wins, so audio_unit_start:-10875 is taken over the older recording_start, and its
    // number is kept behind the stable code.
    rig.voiceTyping.stored = {
        supportEvent(kSupportNow - 90, VoiceTypingStage::failed, u"recording_start"_s),
        supportEvent(kSupportNow - 60, VoiceTypingStage::failed, u"audio_unit_start:-10875"_s),
        supportEvent(kSupportNow - 30, VoiceTypingStage::completed, std::nullopt),
    };
    EXPECT_EQ(rig.builder().buildSupportContext(u"x"_s).split(u'\n').value(14),
              u"last_error=VT_AUDIO_UNIT_START_FAILED:-10875"_s);
}

TEST(SupportContextBuilder, theReportHeadEndsWithNoneWithoutEvents) {
    SupportRig rig;
    // The paste target key isn't set, so that row shows dictation_start_app. The history row joins
    // the answers of two callbacks with a space, the compute lines go in as rows of their own, and
    // a blank line parts the head from the events.
    EXPECT_EQ(rig.builder().privacySafeReportBody(),
              u"Murmurscribe Privacy-Safe Diagnostics\n"
              "Generated: 2027-01-15T08:00:00Z\n"
              "App: 0.4.1 (0.4.1)\n"
              "OS: Debian GNU/Linux 12 (bookworm)\n"
              "Architecture: x86_64\n"
              "Accessibility: granted\n"
              "Voice Typing paste target: dictation_start_app\n"
              "History index writes (this launch): atomicFallbackWrites=0 failedWrites=0 "
              "snapshotCache=hit snapshotCacheMismatches=0\n"
              "Model storage free space (important usage): 120 GB (threshold 15 GB)\n"
              "Library storage free space (available now): 80 GB\n"
              "Virevid model files: ggml-small=f16, ggml-large-v3-turbo=not_installed\n"
              "Virevid model load: not_attempted_this_launch\n"
              "Speaker model (Nemotron 3): not_installed archive=none manifest=none units=all last_check=not_checked\n"
              "Compute: CPU\n"
              "  2027-01-15T07:59:00Z cpu_only\n"
              "\n"
              "Voice Typing events (newest last; no audio, transcript text, clipboard content, filenames, or window "
              "titles):\n"
              "(none)\n"_s);
}

// The speaker model line names the model the program runs.
TEST(SupportContextBuilder, theSpeakerModelLineNamesTheModel) {
    SupportRig rig;
    // Set before builder() runs, which copies the name into the sources.
    rig.speakerModelName = u"ONNX"_s;
    EXPECT_TRUE(rig.builder().privacySafeReportBody().contains(
        u"\nSpeaker model (ONNX): not_installed archive=none manifest=none units=all last_check=not_checked\n"_s));
}

// The events in stored order, each as its summary line dated to the second;
// an unknown version prints as such.
TEST(SupportContextBuilder, theReportHeadListsTheEventsOldestFirst) {
    SupportRig rig;
    // Stored as frontmostApp, printed as frontmost_app.
    rig.settings.setValue(u"voiceTypingPasteTarget"_s, u"frontmostApp"_s);
    rig.accessibility.trusted = false;
    // The fraction isn't printed: 08:00:00 less 60.75 seconds is 07:58:59.25, shown as 07:58:59Z.
    const VoiceTypingDiagnostics::Event older = supportEvent(kSupportNow - 60.75, VoiceTypingStage::record, std::nullopt);
    const VoiceTypingDiagnostics::Event newer =
        supportEvent(kSupportNow - 30, VoiceTypingStage::failed, u"model_not_loaded"_s);
    rig.voiceTyping.stored = {older, newer};
    // Spelled out here because the rig's builder() sets a version and compute lines. With no
    // compute lines the blank line follows the speaker model row directly. No speaker model name
    // is given, yet the report says Nemotron 3, so that is the default of the sources.
    SupportContextBuilder::Sources unknownVersion = {
        .settings = rig.settings,
        .clock = rig.clock,
        .version = {},
        .operatingSystem = u"Debian"_s,
        .machine = u"aarch64"_s,
        .locale = u"C"_s,
        .microphone = rig.microphone,
        .accessibility = rig.accessibility,
        .voiceTyping = rig.voiceTyping,
        .activeBackend = [] { return std::optional<QString>(); },
        .selectedVirevidModel = [] { return std::optional<QString>(); },
        .virevidEncoderLine = [] { return QString(); },
        .screenRecordingLine = [] { return QString(); },
        .inputDeviceLine = [](bool) { return QString(); },
        .historyIndexWriteSummary = [] { return u"w"_s; },
        .historyIndexSnapshotCacheSummary = [] { return u"s"_s; },
        .modelStorageFreeSpace = [] { return u"unknown"_s; },
        .libraryFreeSpace = [] { return u"unknown"_s; },
        .virevidModelFiles = [] { return u"f"_s; },
        .virevidModelLoad = [] { return u"l"_s; },
        .speakerModel = [] { return u"m"_s; },
        .computeLines = [] { return QStringList(); },
    };
    const QString body = SupportContextBuilder(unknownVersion).privacySafeReportBody();
    // Converts to UTC before adding the letter Z; without that, a local time would be labelled as
    // UTC.
    const auto date = [](const QDateTime& at) {
        return at.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss"_s) + u'Z';
    };
    // The expected event lines come from summaryLine itself, so this comparison covers their order
    // and place but not their wording; the two checks after it pin parts of the text literally.
    EXPECT_EQ(body,
              u"Murmurscribe Privacy-Safe Diagnostics\n"
              "Generated: 2027-01-15T08:00:00Z\n"
              "App: unknown (unknown)\n"
              "OS: Debian\n"
              "Architecture: aarch64\n"
              "Accessibility: denied\n"
              "Voice Typing paste target: frontmost_app\n"
              "History index writes (this launch): w s\n"
              "Model storage free space (important usage): unknown\n"
              "Library storage free space (available now): unknown\n"
              "Virevid model files: f\n"
              "Virevid model load: l\n"
              "Speaker model (Nemotron 3): m\n"
              "\n"
              "Voice Typing events (newest last; no audio, transcript text, clipboard content, filenames, or window "
              "titles):\n"_s
                  + VoiceTypingDiagnostics::summaryLine(older, date) + u'\n'
                  + VoiceTypingDiagnostics::summaryLine(newer, date) + u'\n');
    EXPECT_TRUE(body.contains(u"\n2027-01-15T07:58:59Z session=6F1C2D3E "_s)) << body.toStdString();
    EXPECT_TRUE(body.endsWith(u" error=model_not_loaded\n"_s)) << body.toStdString();
}
