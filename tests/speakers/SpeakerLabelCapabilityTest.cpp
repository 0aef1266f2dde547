/*
 * Checks which state SpeakerLabelCapability::resolve gives a note when several conditions hold at
 * once, and that the media availability comes along with it. NoteScene starts as a note that
 * resolves to ready, with fakes for the diarization manager, the speaker model and the file
 * checks. The main test runs a table: every row gets a fresh scene, changes it through its arrange
 * function and compares the resulting state. Rows that break two things at once fix which rule
 * goes first. The smaller tests cover a meeting note before and after an edit, the media part of
 * the result, and a note with no manager behind it.
 */
#include "speakers/SpeakerLabelCapability.h"

#include "fakes/library/FakeMediaFileChecks.h"
#include "library/record/Message.h"
#include "speakers/DiarizationActivity.h"
#include "speakers/NullDiarizationActivity.h"
#include "speakers/store/SpeakerModelInstallation.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kAudioPath = u"/data/Audio/Imported/a.m4a"_s;
const QString kVideoPath = u"/videos/talk.mov"_s;
const QString kTimestamped = u"[00:00.000 --> 00:01.000] hello"_s;

class ScriptedDiarization final : public DiarizationActivity {
public:
    std::optional<QUuid> activeMessageID() const override { return active; }
    std::optional<QUuid> stateMessageID() const override { return stateOwner; }
    DiarizationManagerState state() const override { return current; }
    bool unpacksModelArchive() const override { return unpacks; }

    bool unpacks = true;
    std::optional<QUuid> active;
    // Kept apart from active because the two lead to different results: active holding the note's
    // id gives a busy state, while stateOwner ties a failure in current to a note when no run is
    // active. Both start empty, meaning no run and no owner.
    std::optional<QUuid> stateOwner;
    DiarizationManagerState current;
};

class ScriptedSpeakerModel final : public SpeakerModelInstallation {
public:
    bool isInstalled() const override { return installed; }
    bool installed = true;
};

// Sets the terminal outcome and leaves the rest of the receipt at its defaults, since the cases
// that use it differ in that outcome.
DiarizationRunReceipt attemptEndingIn(DiarizationRunReceipt::Terminal terminal) {
    DiarizationRunReceipt receipt;
    receipt.terminal = terminal;
    return receipt;
}

// Everything a note needs to be ready; each case changes what it tests.
struct NoteScene {
    std::unique_ptr<Message> note;
    ScriptedDiarization diarization;
    ScriptedSpeakerModel model;
    FakeMediaFileChecks files;
    bool isTranscribing = false;
    bool isRecording = false;
    bool isPreparingSpeakerTimestamps = false;
    bool showSpeakerView = false;

    // The audio URL and the readable file come from the same path and belong together: the note
    // names the audio and the fake confirms it. A URL without the file turns ready into
    // audioMissing.
    explicit NoteScene(MessageSourceType source = MessageSourceType::imported) {
        note = std::make_unique<Message>(QUuid::createUuid(), u"2026-01-02 03:04"_s, 1'700'000'000.0, source,
                                         u"talk.mov"_s);
        note->setText(u"hello"_s);
        note->setTimestampedText(kTimestamped);
        note->setAudioFileURLString(QUrl::fromLocalFile(kAudioPath).toString());
        files.addReadableFile(kAudioPath);
    }

    SpeakerLabelCapability resolve() const {
        return SpeakerLabelCapability::resolve(*note, diarization, isTranscribing, isRecording,
                                               isPreparingSpeakerTimestamps, showSpeakerView, model,
                                               {NoteMediaReferences::standard(), &files, u"/home/ada"_s});
    }
    // The turn alone is enough for a completed state; no speaker segments are set. The timestamped
    // text must still be present, or the labelled note resolves to timestampRequired.
    void labelSpeakers() { note->setSpeakerTurns(QList<SpeakerTurn>{{QUuid::createUuid(), u"S1"_s, 0.0, 1.0}}); }
    // Takes away the file and the URL and records a reason, which yields audioMissing with that
    // reason. Clearing just the files leaves the URL in place and yields the missing form that
    // carries the URL, as "audio named but gone" expects.
    void removeAudio() {
        files = {};
        note->setAudioFileURLString(std::nullopt);
        note->setAudioRemovalReason(TranscriptAudioRemovalReason::automaticRetention);
    }
};

struct CapabilityCase {
    const char* name;
    std::function<void(NoteScene&)> arrange;
    SpeakerLabelCapabilityState expected;
};

} // namespace

TEST(SpeakerLabelCapability, decidesTheStateByTheFirstRuleThatApplies) {
    const auto removed = TranscriptAudioAvailability::removed(TranscriptAudioRemovalReason::automaticRetention);
    const QString noTranscript = u"A transcript is required before identifying speakers"_s;
    // A row with one condition shows that a rule exists; a row with two shows where it ranks. A
    // new rule needs a row of the second kind to fix its place.
    const CapabilityCase cases[] = {
        {"everything present", [](NoteScene&) {}, SpeakerLabelCapabilityState::ready()},
        {"run of this note downloading",
         [](NoteScene& s) {
             // The run counts as this note's own because active equals its id. Both numbers must
             // pass unchanged from the manager state into the busy phase.
             s.diarization.active = s.note->id();
             s.diarization.current = DiarizationManagerState::downloadingModels(0.25, 1'000'000'000'000);
         },
         SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::downloadingModels(0.25, 1'000'000'000'000))},
        {"run of this note diarizing while already labelled",
         [](NoteScene& s) {
             // Labels alone would give completed(false). The note's own run ranks higher, so a
             // labelled note that is identified again shows its progress.
             s.labelSpeakers();
             s.diarization.active = s.note->id();
             s.diarization.current = DiarizationManagerState::diarizing(0.5);
         },
         SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::identifying(0.5))},
        {"run of this note extracting",
         [](NoteScene& s) {
             s.diarization.active = s.note->id();
             s.diarization.current = DiarizationManagerState::extractingModels();
         },
         SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::extractingModels())},
        {"run of this note checking downloaded model files",
         [](NoteScene& s) {
             // The manager state is the same as in the extracting case; with no archive to unpack,
             // that state is shown as verifying instead.
             s.diarization.unpacks = false;
             s.diarization.active = s.note->id();
             s.diarization.current = DiarizationManagerState::extractingModels();
         },
         SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::verifyingModels())},
        {"run of this note preparing",
         [](NoteScene& s) {
             s.diarization.active = s.note->id();
             s.diarization.current = DiarizationManagerState::preparingModels();
         },
         SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::preparingModels())},
        {"run of this note while the manager is idle",
         [](NoteScene& s) { s.diarization.active = s.note->id(); },
         SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::preparingModels())},
        {"run of this note while the manager reports a failure",
         [](NoteScene& s) {
             // While active still holds the note's id, a failed manager state does not end the
             // busy state: the phase falls back to preparingModels and the message "boom" is not
             // passed on.
             s.diarization.active = s.note->id();
             s.diarization.current = DiarizationManagerState::failed(u"boom"_s);
         },
         SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::preparingModels())},
        {"labelled, speaker view shown",
         [](NoteScene& s) {
             s.labelSpeakers();
             s.showSpeakerView = true;
             // On an unlabelled note this flag gives waitingForTranscription. Here it shows that
             // labels with timestamps rank above a running transcription.
             s.isTranscribing = true;
         },
         SpeakerLabelCapabilityState::completed(true)},
        {"labelled, speaker view hidden", [](NoteScene& s) { s.labelSpeakers(); },
         SpeakerLabelCapabilityState::completed(false)},
        {"labels with white-space timestamps",
         [](NoteScene& s) {
             s.labelSpeakers();
             // This text is not empty, so a plain emptiness check would accept it as timestamps
             // and give completed(false).
             s.note->setTimestampedText(u" \n\t"_s);
         },
         SpeakerLabelCapabilityState::timestampRequired()},
        {"labels without timestamps",
         [](NoteScene& s) {
             s.labelSpeakers();
             s.note->setTimestampedText(std::nullopt);
         },
         SpeakerLabelCapabilityState::timestampRequired()},
        {"timestamp rebuild wins over a running transcription",
         [](NoteScene& s) {
             s.isPreparingSpeakerTimestamps = true;
             s.isTranscribing = true;
         },
         SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::rebuildingTimestamps())},
        {"transcription running with the audio missing",
         [](NoteScene& s) {
             // Without the running transcription, the removed audio would give audioMissing.
             // Waiting ranks first.
             s.isTranscribing = true;
             s.removeAudio();
         },
         SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::waitingForTranscription())},
        {"recording running", [](NoteScene& s) { s.isRecording = true; },
         SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::waitingForTranscription())},
        {"another note's identification running",
         [](NoteScene& s) {
             // A fresh id cannot be the note's own, so the other run's 0.1 progress is not shown;
             // this note merely waits.
             s.diarization.active = QUuid::createUuid();
             s.diarization.current = DiarizationManagerState::diarizing(0.1);
         },
         SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::waitingForTranscription())},
        {"audio removed and no transcript",
         [](NoteScene& s) {
             // Two rules compete here: the missing transcript alone would give
             // failed(noTranscript), but the audio is checked before the text.
             s.removeAudio();
             s.note->setText(QString());
         },
         SpeakerLabelCapabilityState::audioMissing(removed)},
        {"audio named but gone", [](NoteScene& s) { s.files = {}; },
         SpeakerLabelCapabilityState::audioMissing(
             TranscriptAudioAvailability::missing(QUrl::fromLocalFile(kAudioPath)))},
        {"white-space transcript", [](NoteScene& s) { s.note->setText(u"  \n "_s); },
         SpeakerLabelCapabilityState::failed(noTranscript)},
        {"no timestamps and no model",
         [](NoteScene& s) {
             // Timestamps are asked for before the model, so the missing model stays unmentioned
             // until the timestamps exist.
             s.note->setTimestampedText(std::nullopt);
             s.model.installed = false;
         },
         SpeakerLabelCapabilityState::timestampRequired()},
        {"no model", [](NoteScene& s) { s.model.installed = false; }, SpeakerLabelCapabilityState::modelRequired()},
        {"last identification of this note failed",
         [](NoteScene& s) {
             // Three things must agree before a failure is shown: the manager's state belongs to
             // this note, that state is failed, and the note's last receipt ended in failed. The
             // text comes from the manager state. The next three cases each spoil one of the links
             // to the note and fall back to ready.
             s.diarization.stateOwner = s.note->id();
             s.diarization.current = DiarizationManagerState::failed(u"Identification failed"_s);
             s.note->setDiarizationLastAttemptReceipt(attemptEndingIn(DiarizationRunReceipt::Terminal::failed));
         },
         SpeakerLabelCapabilityState::failed(u"Identification failed"_s)},
        {"manager failure without a receipt",
         [](NoteScene& s) {
             s.diarization.stateOwner = s.note->id();
             s.diarization.current = DiarizationManagerState::failed(u"Identification failed"_s);
         },
         SpeakerLabelCapabilityState::ready()},
        {"manager failure with a cancelled receipt",
         [](NoteScene& s) {
             s.diarization.stateOwner = s.note->id();
             s.diarization.current = DiarizationManagerState::failed(u"Identification failed"_s);
             s.note->setDiarizationLastAttemptReceipt(attemptEndingIn(DiarizationRunReceipt::Terminal::cancelled));
         },
         SpeakerLabelCapabilityState::ready()},
        {"failed receipt but the failure belongs to another note",
         [](NoteScene& s) {
             s.diarization.stateOwner = QUuid::createUuid();
             s.diarization.current = DiarizationManagerState::failed(u"Identification failed"_s);
             s.note->setDiarizationLastAttemptReceipt(attemptEndingIn(DiarizationRunReceipt::Terminal::failed));
         },
         SpeakerLabelCapabilityState::ready()},
        {"original video missing",
         [](NoteScene& s) { s.note->setOriginalVideoURLString(QUrl::fromLocalFile(kVideoPath).toString()); },
         SpeakerLabelCapabilityState::sourceUnavailable()},
        {"original video present",
         [](NoteScene& s) {
             s.note->setOriginalVideoURLString(QUrl::fromLocalFile(kVideoPath).toString());
             // An entry in existing is enough for the video to count as present; without it, the
             // same URL gives sourceUnavailable in the case above.
             s.files.existing.insert(kVideoPath);
         },
         SpeakerLabelCapabilityState::ready()},
    };
    for (const CapabilityCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop so that flags, files and manager state set by one case cannot leak
        // into the next.
        NoteScene scene;
        c.arrange(scene);
        EXPECT_EQ(scene.resolve().state, c.expected);
    }
}

TEST(SpeakerLabelCapability, doesNotCountAnEditedMeetingNoteAsLabelled) {
    NoteScene scene(MessageSourceType::meeting);
    // For a meeting note, lists that are set but empty still count as labelled, which the
    // assertion below confirms before the edit is made.
    scene.note->setSpeakerTurns(QList<SpeakerTurn>{});
    scene.note->setSpeakerSegments(QList<SpeakerAttributedSegment>{});
    ASSERT_EQ(scene.resolve().state, SpeakerLabelCapabilityState::completed(false));

    // Nothing but the edited text changes between the two checks, so the move from
    // completed(false) to ready comes from the edit.
    scene.note->setEditedText(u"hello, edited"_s);
    EXPECT_EQ(scene.resolve().state, SpeakerLabelCapabilityState::ready());
}

TEST(SpeakerLabelCapability, carriesTheMediaAvailabilityWhateverTheState) {
    NoteScene scene;
    scene.note->setOriginalVideoURLString(QUrl::fromLocalFile(kVideoPath).toString());
    // The video is missing too, but recording ranks above sourceUnavailable. The media part must
    // report the missing video even though the state does not mention it.
    scene.isRecording = true;

    const SpeakerLabelCapability busy = scene.resolve();
    EXPECT_EQ(busy.state, SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::waitingForTranscription()));
    EXPECT_EQ(busy.media.audio, TranscriptAudioAvailability::available(QUrl::fromLocalFile(kAudioPath)));
    EXPECT_EQ(busy.media.videoSource, TranscriptVideoSourceAvailability::unavailable(u"talk.mov"_s));

    scene.isRecording = false;
    const SpeakerLabelCapability missingVideo = scene.resolve();
    EXPECT_EQ(missingVideo.state, SpeakerLabelCapabilityState::sourceUnavailable());
    // Compares the whole media part with the earlier result: ending the recording changes the
    // state and must leave the media alone.
    EXPECT_EQ(missingVideo.media, busy.media);
}

TEST(SpeakerLabelCapability, nothingRunsWithoutADiarizationManager) {
    NoteScene scene;
    const NullDiarizationActivity none;
    // Calls resolve directly because the scene's own helper passes the scripted manager. The four
    // false values are transcribing, recording, preparing timestamps and showing the speaker view,
    // in that order.
    const SpeakerLabelCapability capability = SpeakerLabelCapability::resolve(
        *scene.note, none, false, false, false, false, scene.model,
        {NoteMediaReferences::standard(), &scene.files, u"/home/ada"_s});
    EXPECT_EQ(capability.state, SpeakerLabelCapabilityState::ready());
}
