/*
 * Pins down what the app does when the speech backend cannot take a recording, and how the state
 * returns to idle when a transcription ends. A StateHarness supplies fakes, makeState() builds a
 * state on them, and the tests put notes into the message list before calling DispatchState
 * through dispatch(). Results are read back from the notes, the status texts, the saves counted by
 * the message index, the captured log and the recorder's ordered calls. Tests that look at those
 * calls clear the recorder right before the action, so calls made during setup cannot count.
 */
#include "state/VirevidState.h"

#include "StateHarness.h"
#include "library/record/Message.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "state/dispatch/DispatchState.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Expected wherever there is neither a load error nor a snapshot reason that could explain the
// refusal.
const QString kReadinessGenericNotReady = u"Error: Model not ready, please try again"_s;

// The default id is evaluated on each call, so notes differ unless a test passes the same id to
// several of them on purpose.
std::shared_ptr<Message> readinessNote(MessageSourceType source = MessageSourceType::recorded,
                                  const QUuid& id = QUuid::createUuid()) {
    return std::make_shared<Message>(id, u"t"_s, 1.0, source, std::nullopt);
}

// Builds the complete log line, so the comparison also fixes its wording. The three values go into
// one arg() call, which replaces all markers in a single pass.
QString readinessRefusalLine(QStringView backend, bool loaded, bool loadError) {
    return u"[TranscriptionGate] refused_backend_not_ready: backend=%1 model_loaded=%2 load_error=%3 — keeping the "
           u"recording, showing an error"_s.arg(backend.toString(), loaded ? u"true"_s : u"false"_s,
                                                 loadError ? u"true"_s : u"false"_s);
}

} // namespace

// The status item may show the raw load error; the note's detail line only
// what survives sanitising.
TEST(VirevidStateReadiness, refusalKeepsTheRecordingAndMarksItsNoteFailed) {
    struct Case {
        // The name goes to SCOPED_TRACE, so a failure inside the loop tells which row it came
        // from.
        const char* name;
        QString activeBackend;
        bool modelLoaded;
        std::optional<QString> loadError;
        // The load error with "Error: " in front, or the generic text when there is no load error.
        QString expectedMessage;
        // Empty: the model line.
        QString expectedDetail;
        // Differs from activeBackend in the last row, where the stored "whisperKit" is logged as
        // "parakeet".
        QString loggedBackend;
    };
    // Two rows show the split between the texts: "Cannot read /opt/models/ggml-small.bin" and
    // "Missing ~/models/sense" reach the status item in full, while their notes get the model line
    // because the error names a path.
    const Case cases[] = {
        {"a load error without a path is both message and detail", u"senseVoice"_s, false,
         u"The model could not be opened"_s, u"Error: The model could not be opened"_s,
         u"The model could not be opened"_s, u"senseVoice"_s},
        {"a load error naming a path shows it but keeps it off the note", u"virevid"_s, false,
         u"Cannot read /opt/models/ggml-small.bin"_s, u"Error: Cannot read /opt/models/ggml-small.bin"_s, {},
         u"virevid"_s},
        {"a loaded model that cannot take work", u"qwen3Asr17BMLX8Bit"_s, true, std::nullopt, kReadinessGenericNotReady, {},
         u"qwen3Asr17BMLX8Bit"_s},
        {"Parakeet whose load timed out", u"parakeet"_s, false, u"Model load timed out"_s,
         u"Error: Model load timed out"_s, u"Model load timed out"_s, u"parakeet"_s},
        {"the system speech analyser without a model", u"appleSpeechTranscriber"_s, false, std::nullopt,
         kReadinessGenericNotReady, {}, u"appleSpeechTranscriber"_s},
        {"a load error naming the home folder", u"senseVoice"_s, false, u"Missing ~/models/sense"_s,
         u"Error: Missing ~/models/sense"_s, {}, u"senseVoice"_s},
        {"an unknown stored backend is logged as Parakeet", u"whisperKit"_s, true, std::nullopt, kReadinessGenericNotReady, {},
         u"parakeet"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each row, so the save counts and status texts below belong to one
        // refusal.
        StateHarness harness;
        harness.settings.seed(u"activeASRBackend"_s, c.activeBackend);
        auto state = harness.makeState();
        state->setStatusBarController(harness.statusBar.create());
        // Some rows have a loaded model and no error. The refusal goes ahead regardless, so it
        // reports these flags and does not decide from them.
        state->setModelLoaded(c.modelLoaded);
        state->setModelLoadError(c.loadError);
        auto note = readinessNote();
        // Set so that the check after the refusal can show that the note still points at its
        // audio.
        note->setAudioFileURLString(u"file:///tmp/a.m4a"_s);
        state->setMessages({note});
        state->setCurrentTranscribingMessage(note);
        harness.recorder.clear();

        LogCapture log;
        state->dispatch().refuseBackendNotReady();

        const QString detail = c.expectedDetail.isEmpty() ? transcriptionModelLine() : c.expectedDetail;
        EXPECT_EQ(log.lines().value(0), readinessRefusalLine(c.loggedBackend, c.modelLoaded, c.loadError.has_value()));
        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
        EXPECT_EQ(note->transcriptionFailureDetail(), detail);
        EXPECT_EQ(note->audioFileURLString(), u"file:///tmp/a.m4a"_s);
        // The failed mark is saved exactly once and through the background path; a blocking save
        // here would fail the test.
        EXPECT_EQ(harness.messageIndex.backgroundSaves.size(), 1u);
        EXPECT_TRUE(harness.messageIndex.blockingSaves.empty());
        // Compares the whole list, so a second status text, before or after the error, would fail
        // too.
        EXPECT_EQ(harness.statusBar.statusTexts, QStringList{c.expectedMessage});
        // Marked and saved first, then the status text, then the panel closes.
        EXPECT_EQ(harness.calls(), (QStringList{u"statusBar.updateStatusText"_s, u"recorder.hide"_s}));
    }
}

// The counterpart of the refusal above: a quick dictation that already has text keeps its text and
// normal status, although the same report is made. The user still gets the error in the status
// item.
TEST(VirevidStateReadiness, aDictationTheFailureResolutionKeepsIsNotMarkedFailed) {
    StateHarness harness;
    auto state = harness.makeState();
    state->setStatusBarController(harness.statusBar.create());
    auto note = readinessNote(MessageSourceType::fnQuick);
    note->setText(u"hello world"_s);
    state->setMessages({note});
    state->setCurrentTranscribingMessage(note);
    harness.recorder.clear();

    state->dispatch().reportBackendNotReady(u"Error: busy engine"_s, u"detail"_s, u"refused_backend_not_ready"_s);

    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
    EXPECT_EQ(note->text(), u"hello world"_s);
    // The last text is what the user is left with. On an empty list the index is -1, for which
    // value() returns an empty string, so the check fails cleanly.
    EXPECT_EQ(harness.statusBar.statusTexts.value(harness.statusBar.statusTexts.size() - 1), u"Error: busy engine"_s);
    // For the recorded notes in this suite the report hides the panel; here it must stay open.
    EXPECT_FALSE(harness.calls().contains(u"recorder.hide"_s));
}

// Takes away one collaborator at a time. The report must skip the step that needs it and still
// carry out the others.
TEST(VirevidStateReadiness, reportWithoutATranscribingNoteOrStatusItemStillDoesTheRest) {
    {
        SCOPED_TRACE("no note being transcribed");
        StateHarness harness;
        auto state = harness.makeState();
        state->setStatusBarController(harness.statusBar.create());
        auto other = readinessNote();
        // The note is listed but not set as the one being transcribed, so the report must not pick
        // it just because it is there.
        state->setMessages({other});
        harness.recorder.clear();

        state->dispatch().reportBackendNotReady(u"Error: X"_s, std::nullopt, u"apple_speech_not_ready"_s);

        EXPECT_EQ(other->transcriptionStatus(), MessageTranscriptionStatus::normal);
        EXPECT_EQ(harness.statusBar.statusTexts, QStringList{u"Error: X"_s});
        EXPECT_TRUE(harness.calls().contains(u"recorder.hide"_s));
    }
    {
        SCOPED_TRACE("no status item");
        StateHarness harness;
        harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
        // No status bar controller is set on this state, so the report has nowhere to show its
        // message, yet it must still mark the note and write the log line.
        auto state = harness.makeState();
        auto note = readinessNote();
        state->setMessages({note});
        state->setCurrentTranscribingMessage(note);

        LogCapture log;
        // The third argument becomes the tag after "[TranscriptionGate]" in the log line, and the
        // second becomes the note's detail unchanged.
        state->dispatch().reportBackendNotReady(u"Error: X"_s, u"line"_s, u"apple_speech_not_ready"_s);

        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
        EXPECT_EQ(note->transcriptionFailureDetail(), u"line"_s);
        EXPECT_EQ(log.lines().value(0), u"[TranscriptionGate] apple_speech_not_ready: backend=parakeet "
                                        u"model_loaded=false load_error=false — keeping the recording, showing an "
                                        u"error"_s);
    }
}

TEST(VirevidStateReadiness, capabilitySnapshotTextsFallBackToTheGenericOnes) {
    struct Case {
        const char* name;
        // Without a value no snapshot is passed at all, which is a different input from a snapshot
        // whose reason is "checking".
        std::optional<AppleSpeechCapabilityReason> reason;
        // Empty: the generic message and the model line.
        QString explanation;
    };
    // The first three rows have nothing to explain to the user and must give the generic texts.
    // The others have a sentence of their own.
    const Case cases[] = {
        {"no snapshot", std::nullopt, {}},
        {"checking", AppleSpeechCapabilityReason::checking, {}},
        {"ready", AppleSpeechCapabilityReason::ready, {}},
        {"unsupported locale", AppleSpeechCapabilityReason::unsupportedLocale,
         u"The system speech engine has no model for this language."_s},
        {"switched off", AppleSpeechCapabilityReason::rolloutDisabled, u"The system speech engine is switched off."_s},
        {"older system", AppleSpeechCapabilityReason::unsupportedOS,
         u"The system speech engine needs a newer system."_s},
        {"no device", AppleSpeechCapabilityReason::unsupportedHardware,
         u"The system speech engine is not available on this computer."_s},
        {"model missing", AppleSpeechCapabilityReason::assetRequired,
         u"The speech model for this language is not installed. Install its model package (for English: "
         u"pocketsphinx-en-us) and try again."_s},
        {"model being installed", AppleSpeechCapabilityReason::downloading,
         u"The speech model for this language is being installed."_s},
        {"failed", AppleSpeechCapabilityReason::failed,
         u"The system speech recognizer could not transcribe the audio."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<AppleSpeechCapabilitySnapshot> snapshot;
        if (c.reason) {
            // Only the reason is set and the other fields keep their defaults, so these texts have
            // to follow from the reason alone.
            snapshot = AppleSpeechCapabilitySnapshot{};
            snapshot->reason = *c.reason;
        }
        if (c.explanation.isEmpty()) {
            EXPECT_EQ(DispatchState::modelNotReadyMessage(snapshot), kReadinessGenericNotReady);
            EXPECT_EQ(DispatchState::modelFailureDetailLine(snapshot), transcriptionModelLine());
        } else {
            // Both functions use the same sentence. The status message puts "Error: " before it,
            // and the note's detail line takes it bare.
            EXPECT_EQ(DispatchState::modelNotReadyMessage(snapshot), u"Error: "_s + c.explanation);
            EXPECT_EQ(DispatchState::modelFailureDetailLine(snapshot), c.explanation);
        }
    }
}

TEST(VirevidStateReadiness, finishingReopensAdmissionAndLeavesNoNoteTranscribing) {
    StateHarness harness;
    auto state = harness.makeState();
    state->setStatusBarController(harness.statusBar.create());
    const QUuid id = QUuid::createUuid();
    // Two notes share one id, so both count as the note being transcribed until the state is
    // finished.
    auto first = readinessNote(MessageSourceType::recorded, id);
    auto second = readinessNote(MessageSourceType::recorded, id);
    state->setMessages({first, second});
    state->setCurrentTranscribingMessage(first);
    // Puts the flags into the busy position, the opposite of what is expected afterwards, so that
    // finishing has to change each of them.
    state->setCanTranscribe(false);
    state->setTranscribing(true);
    state->setShowPercentage(true);
    state->setCanCancelTranscription(true);
    // Checked before finishing, since the negative checks at the end would prove nothing if the
    // notes had never matched.
    ASSERT_TRUE(state->dispatch().isCurrentTranscribingNote(*first));
    ASSERT_TRUE(state->dispatch().isCurrentTranscribingNote(*second));
    harness.recorder.clear();

    state->dispatch().finishTranscriptionState();

    EXPECT_TRUE(state->canTranscribe());
    EXPECT_FALSE(state->isTranscribing());
    EXPECT_FALSE(state->showPercentage());
    EXPECT_FALSE(state->canCancelTranscription());
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    EXPECT_TRUE(harness.calls().contains(u"statusBar.setRecording(false)"_s));
    EXPECT_FALSE(state->dispatch().isCurrentTranscribingNote(*first));
    EXPECT_FALSE(state->dispatch().isCurrentTranscribingNote(*second));
    // The index has no value when nothing is being transcribed, even though both notes are still
    // listed.
    EXPECT_EQ(state->dispatch().currentTranscribingNoteIndex(), std::nullopt);
}

TEST(VirevidStateReadiness, transcribingNoteIsTheFirstLiveNoteWithItsId) {
    StateHarness harness;
    auto state = harness.makeState();
    const QUuid id = QUuid::createUuid();
    auto other = readinessNote();
    auto deleted = readinessNote(MessageSourceType::recorded, id);
    deleted->setIsDeleted(true);
    auto live = readinessNote(MessageSourceType::recorded, id);
    auto later = readinessNote(MessageSourceType::recorded, id);
    // The positions matter below: other is 0, deleted 1, live 2 and later 3.
    state->setMessages({other, deleted, live, later});
    EXPECT_EQ(state->dispatch().currentTranscribingNoteIndex(), std::nullopt);

    // The current message is the deleted object itself, yet it does not match. The lookup goes by
    // id among notes that are not deleted, not by object identity, so the live note at 2 is found.
    state->setCurrentTranscribingMessage(deleted);
    EXPECT_FALSE(state->dispatch().isCurrentTranscribingNote(*deleted));
    EXPECT_FALSE(state->dispatch().isCurrentTranscribingNote(*other));
    EXPECT_TRUE(state->dispatch().isCurrentTranscribingNote(*live));
    EXPECT_EQ(state->dispatch().currentTranscribingNoteIndex(), 2);

    // The index follows the list as it is at the time of the call: with live deleted it moves from
    // 2 to 3, and with later deleted too there is none left.
    live->setIsDeleted(true);
    EXPECT_EQ(state->dispatch().currentTranscribingNoteIndex(), 3);
    later->setIsDeleted(true);
    EXPECT_EQ(state->dispatch().currentTranscribingNoteIndex(), std::nullopt);
}
