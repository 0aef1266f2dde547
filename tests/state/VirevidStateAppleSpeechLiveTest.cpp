// The end of a dictation streamed live to the system speech analyser: the
// session's own result taken instead of the file, its receipt, the fall back
// to the file, the time-out, and the live text kept when nothing came out;
// over fake analysers and over PocketSphinx on espeak-ng speech.
#include "state/VirevidState.h"

#include "AppleSpeechRunScene.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/status/StatusTexts.h"
#include "platform/speech/SpeechFixtures.h"
#include "recognition/catalog/ASRBackend.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "state/recording/RecordingState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/import/MediaImportState.h"
#include "state/languages/LanguagesState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Limit for steps that run a real PocketSphinx model, which take far longer than scripted ones.
// The cases over fake analysers keep the default limit of runTask.
constexpr auto kSpeechTimeout = std::chrono::seconds(90);

// startLiveSession wants a callback for updates during the dictation. These tests look only at the
// end of a session, so the callback drops the update and finishes at once.
QCoro::Task<> ignoreDictationUpdate(AppleSpeechLiveTranscriptionUpdate) {
    co_return;
}

// The exact words a real model recognises are not fixed, so the PocketSphinx cases ask only for
// one letter. Empty text, digits or punctuation alone give false.
bool hasLetters(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
}

// Passes the samples on in blocks of 800, as a recorder would, with a shorter last block: 2000
// samples arrive as 800, 800 and 400. No samples means no call. The spans point into `samples`, so
// the vector must live until the loop ends.
void feedDictation(const AppleSpeechTranscriberEngine::SampleHandler& handler, const std::vector<float>& samples) {
    for (std::size_t at = 0; at < samples.size(); at += 800)
        handler(std::span<const float>(samples.data() + at, std::min<std::size_t>(800, samples.size() - at)));
}

// The note's own dictation with its session open in the engine.
QUuid openLiveSession(AppleSpeechRunScene& scene, std::vector<SpeechTranscriberResult> results, bool hold = false) {
    // The results are scripted before the session starts, so that the analyser made for it gets
    // them. With `hold` they are kept back until the test releases that analyser.
    scene.speech.script(std::move(results)).holdResults = hold;
    // The engine session carries the ID of the scene's dictation, which is how the finalisation
    // finds it. `scene.live` is dereferenced here, so startLiveDictation has to come first.
    runTask(scene.speech.engine()->startLiveSession(u"en_US"_s, scene.live->sessionID, ignoreDictationUpdate));
    return scene.live->sessionID;
}

} // namespace

// The main path: the engine still holds the dictation's session, so its final text goes to the
// note and to the text field, and both the engine and the state let go of the dictation
// afterwards.
TEST(VirevidStateAppleSpeechLive, aFinishedLiveSessionGivesTheNoteItsTextInsteadOfTheFile) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
    // The typed text is a cut-off form of the final one. The commit is expected to receive the
    // whole final text, not just the missing "ld".
    const auto inserter = scene.startLiveDictation(true, u"hello wor"_s);
    const QUuid session = openLiveSession(scene, {FakeSystemSpeech::finalResult(u"hello world"_s, 0, 1)});
    // The recorded file's length cannot be read: the time held stands in.
    harness.virevidRuns.probeAnswer = std::optional<double>();
    // With no probed length the duration is the clock less the recording start: 1000.0 - 996.5 =
    // 3.5 s. These values are exact in binary, so the plain comparisons below hold.
    harness.clock.setNowSeconds(1'000.0);
    scene.state->recording().recordingStartTime = 996.5;
    LogCapture log;

    runTask(scene.state->systemSpeech().transcribeWithAppleSpeech(scene.audio));

    // The recorder's feed into the session is detached once. The case of another note's dictation
    // expects none.
    EXPECT_EQ(harness.streamingRecorder.detachments, 1);
    // The one analyser is the live session's own; a run over the file would have made a second.
    EXPECT_EQ(scene.speech.analyzers.analyzers.size(), 1u) << "the file was not transcribed again";
    EXPECT_EQ(scene.note->text(), u"hello world"_s);
    EXPECT_EQ(inserter->commits, QStringList{u"hello world"_s});
    EXPECT_EQ(scene.note->cachedAudioDuration(), 3.5);
    // The time taken reads 0.00s because nothing moves the harness clock during the run.
    EXPECT_TRUE(log.contains(u"⏱️ [Apple Speech] Live finalization for 3.5s audio took 0.00s"_s));
    const ASRRouteReceipt& receipt = scene.receipt();
    EXPECT_EQ(receipt.segmentation, u"apple_speechanalyzer_live_continuous"_s);
    EXPECT_EQ(receipt.systemAssetState, u"installed"_s);
    EXPECT_EQ(receipt.resolvedLocaleIdentifier, u"en_US"_s);
    // The full list pins the order as well as the stages: the input is completed before the result
    // is reported as persisted.
    EXPECT_EQ(scene.stages(session),
              (QStringList{u"audio_decoded:started"_s, u"inference_started:started"_s,
                           u"inference_completed:started"_s, u"final_ready:started"_s, u"input_completed:ok"_s,
                           u"result_persisted:ok"_s}));
    // The end of a dictation has to show on both sides: no active generation in the engine, and no
    // live dictation left in the state. Either one left behind would still look like a running
    // dictation.
    EXPECT_FALSE(scene.speech.engine()->activeGeneration());
    EXPECT_EQ(scene.state->voiceTyping().appleSpeechLiveVoiceTypingState, nullptr);
    EXPECT_TRUE(scene.state->systemSpeech().appleSpeechLastRunProducedResult);
}

// A recording start that lies ahead of the clock (it was moved back) gives
// no length rather than a negative one.
TEST(VirevidStateAppleSpeechLive, aRecordingStartAheadOfTheClockCountsAsNoLength) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
    scene.startLiveDictation(true, u"hello"_s);
    openLiveSession(scene, {FakeSystemSpeech::finalResult(u"hello there"_s, 0, 1)});
    harness.virevidRuns.probeAnswer = std::optional<double>();
    harness.clock.setNowSeconds(1'000.0);
    // Unbounded, the length would be 1000 - 1004 = -4 s. The note and the log line are both
    // expected to show 0.0, and the text is committed as usual.
    scene.state->recording().recordingStartTime = 1'004.0;
    LogCapture log;

    runTask(scene.state->systemSpeech().transcribeWithAppleSpeech(scene.audio));

    EXPECT_EQ(scene.note->text(), u"hello there"_s);
    EXPECT_EQ(scene.note->cachedAudioDuration(), 0.0);
    EXPECT_TRUE(log.contains(u"⏱️ [Apple Speech] Live finalization for 0.0s audio took 0.00s"_s))
        << log.lines().join(u'\n').toStdString();
}

// Calls the receipt filling directly, without an engine session. The locale is taken from the
// first source that has one: the session, then the stored capability snapshot, then the identifier
// worked out from the requested language.
TEST(VirevidStateAppleSpeechLive, theLiveReceiptNamesTheSessionsLocaleAndItsBypass) {
    struct Case {
        const char* name;
        QString liveLocale;
        std::optional<QString> storedLocale;
        bool bypass;
        QString expectedLocale;
        QString expectedState;
    };
    // The expected value comes from the same function and the machine's own locale, so the third
    // case holds on a machine with any regional setting.
    const QString requested = asrBackendEffectiveLanguageIdentifier(
        TranscriptionLanguage::english, ASRBackend::appleSpeechTranscriber, QStringList(), QLocale().name());
    // In the first row both the session and the snapshot name a locale, and the session's en_GB
    // wins over en_US. The next two rows take one source away each. The last row turns on the
    // bypass, which changes the asset state and not the locale.
    const Case cases[] = {
        {"the session's locale", u"en_GB"_s, u"en_US"_s, false, u"en_GB"_s, u"installed"_s},
        {"the stored snapshot's", QString(), u"en_AU"_s, false, u"en_AU"_s, u"installed"_s},
        {"the requested identifier", QString(), std::nullopt, false, requested, u"installed"_s},
        {"started on a bypass", u"en_US"_s, std::nullopt, true, u"en_US"_s, u"downloading_status_bypass"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
        // The preferred languages are emptied to match the empty list used for `requested`; the
        // machine's own list could otherwise lead to another identifier.
        scene.state->languages().systemPreferredLanguages = [] { return QStringList(); };
        scene.startLiveDictation(true);
        // A copy is changed and passed in, so the values tested come from the argument and not
        // from the dictation stored in the state.
        AppleSpeechLiveVoiceTypingState live = *scene.live;
        live.resolvedLocale = c.liveLocale;
        live.startedOnStatusBypass = c.bypass;
        // The status is downloading in every row, yet three rows expect "installed". It is the
        // bypass flag, not this status, that selects "downloading_status_bypass".
        live.statusAtStart = AppleSpeechAssetState::downloading;
        scene.state->systemSpeech().appleSpeechCapabilityStorage.resolvedLocaleIdentifier = c.storedLocale;

        scene.state->systemSpeech().fillAppleSpeechLiveRouteReceipt(live, TranscriptionLanguage::english);

        EXPECT_EQ(scene.receipt().effectiveLanguage, c.expectedLocale);
        EXPECT_EQ(scene.receipt().resolvedLocaleIdentifier, c.expectedLocale);
        EXPECT_EQ(scene.receipt().systemAssetState, c.expectedState);
        EXPECT_EQ(scene.receipt().segmentation, u"apple_speechanalyzer_live_continuous"_s);
    }
}

// False tells the caller to go on with the file. It has to come before any side effect: no
// detached recorder, no changed receipt, no diagnostic event and no probe of the file's length.
TEST(VirevidStateAppleSpeechLive, anotherNotesDictationIsNotFinished) {
    for (const bool liveState : {true, false}) {
        SCOPED_TRACE(liveState ? "another note's dictation" : "no dictation");
        StateHarness harness;
        AppleSpeechRunScene scene(harness, MessageSourceType::recorded);
        // The false argument gives the dictation to a note other than the one being transcribed.
        // In the second round there is no dictation at all, and the outcome must be the same.
        if (liveState)
            scene.startLiveDictation(false);
        const ASRRouteReceipt before = scene.receipt();

        EXPECT_FALSE(runTask(scene.state->systemSpeech().finalizeAppleSpeechLiveVoiceTyping(scene.audio, TranscriptionLanguage::english)));

        EXPECT_EQ(harness.streamingRecorder.detachments, 0);
        EXPECT_EQ(scene.receipt(), before);
        EXPECT_TRUE(harness.voiceTypingDiagnostics.events.isEmpty());
        EXPECT_EQ(harness.virevidRuns.probes, 0);
    }
}

// A finalisation that makes no progress for 300 s becomes a fall back to
// the file, not a failed note.
TEST(VirevidStateAppleSpeechLive, aFinalizationThatTimesOutFallsBackToTheFile) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
    scene.startLiveDictation(true);
    openLiveSession(scene, {FakeSystemSpeech::finalResult(u"live words"_s, 0, 1)}, true);
    // The live analyser already has its held results, so this second script serves the analyser
    // made for the file. The different words show which of the two gave the note its text.
    scene.speech.script({FakeSystemSpeech::finalResult(u"file words"_s, 0, 1)});
    LogCapture log;
    // The task is driven by hand because the clock has to move while it is suspended; runTask
    // would return only once it had ended. `done` and `error` are declared before `driver`, so
    // they outlive the coroutine that writes to them.
    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> driver = runtask_detail::driveVoid(scene.state->systemSpeech().transcribeWithAppleSpeech(scene.audio), &error, &done);
    // The clock may move only once the watchdog exists. Moved earlier, the 301 seconds would
    // already have passed when it began to count.
    ASSERT_TRUE(spinUntil([&] { return scene.state->activeTranscriptionWatchdog != nullptr; }));

    // One second past the limit of 300 s, with no progress in between because the analyser holds
    // its results.
    harness.clock.advance(std::chrono::seconds(301));
    ASSERT_TRUE(spinUntil([&] { return harness.backendRuns.appleSpeechCancellations == 1; }));
    // The held analyser is let go only after the time-out has asked for the cancellation. Released
    // earlier, it could deliver "live words" and the fall back would not be reached.
    scene.speech.analyzers.analyzers.front()->release();
    runtask_detail::spin(done, std::chrono::seconds(60));

    ASSERT_TRUE(done);
    EXPECT_EQ(log.countStartingWith(u"[Apple Speech] Live finalization failed; retrying final-only file path: "_s), 1);
    EXPECT_EQ(scene.note->text(), u"file words"_s);
    EXPECT_NE(scene.note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    // This segmentation marks text that came from the file after a live attempt, as opposed to a
    // live result.
    EXPECT_EQ(scene.receipt().segmentation, u"apple_speechanalyzer_live_to_file_fallback"_s);
    EXPECT_EQ(scene.state->systemSpeech().appleSpeechTranscriptionGeneration, std::nullopt);
}

// Fixed: a failed finalisation stops only its own dictation's session; the
// session a newer dictation opened meanwhile runs on.
TEST(VirevidStateAppleSpeechLive, aFailedFinalizationLeavesANewerDictationsSessionRunning) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
    // This dictation gets an ID but no session in the engine. The only session there belongs to
    // `newer`, so the finalisation has nothing of its own to finish and fails.
    scene.startLiveDictation(true);
    const QUuid newer = QUuid::createUuid();
    scene.speech.script({FakeSystemSpeech::finalResult(u"the next dictation"_s, 0, 1)});
    runTask(scene.speech.engine()->startLiveSession(u"en_US"_s, newer, ignoreDictationUpdate));

    // The finalisation is called by itself, without the run around it. No file is transcribed, and
    // the dictation is still held in the state at the end.
    EXPECT_FALSE(runTask(scene.state->systemSpeech().finalizeAppleSpeechLiveVoiceTyping(scene.audio, TranscriptionLanguage::english)));

    EXPECT_EQ(scene.speech.engine()->activeGeneration(), newer);
    EXPECT_TRUE(scene.speech.engine()->hasActiveLiveSession());
    EXPECT_EQ(scene.speech.analyzers.analyzers.front()->cancelCount, 0);
    // The failed dictation's own ID is marked as abandoned, although the engine was running
    // another one. The stop goes by ID and not by whatever session is active.
    EXPECT_TRUE(scene.speech.engine()->generationClaims().abandoned.contains(scene.live->sessionID));
    EXPECT_EQ(scene.receipt().segmentation, u"apple_speechanalyzer_live_to_file_fallback"_s);
    EXPECT_NE(scene.state->voiceTyping().appleSpeechLiveVoiceTypingState, nullptr) << "the run's clean-up releases it";
}

// The decode record of the dictation cannot be kept: the note fails before
// the engine is asked for the session's result.
TEST(VirevidStateAppleSpeechLive, aDecodeRecordThatCannotBeSavedFailsBeforeTheEngine) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
    AudioImportTransactionReceipt transaction = AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 1.0);
    transaction.ownedMedia = OwnedAudioImportReceipt{u"a.wav"_s, 10, u"00"_s, 2.0, {}, {}, {}, {}, {}};
    scene.note->setAudioImportTransaction(transaction);
    // The current and the note's active generation both match the transaction, so the run counts
    // as up to date and gets as far as saving the decode record.
    scene.state->mediaImport().currentAudioImportGeneration = transaction.generation;
    scene.state->mediaImport().activeAudioImportGenerations.insert(scene.note->id(), transaction.generation);
    // Makes the save of the decode record fail, which is the fault this case is about.
    harness.messageIndex.backgroundSaveResult = false;
    scene.startLiveDictation(true);
    const QUuid session = openLiveSession(scene, {FakeSystemSpeech::finalResult(u"never taken"_s, 0, 1)});

    runTask(scene.state->systemSpeech().transcribeWithAppleSpeech(scene.audio));

    EXPECT_EQ(scene.note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_EQ(scene.speech.engine()->activeGeneration(), session) << "the session was not finished";
    EXPECT_EQ(scene.speech.analyzers.analyzers.size(), 1u);
    // The run left the session open on purpose, so the test stops it before the scene is
    // destroyed.
    runTask(scene.speech.engine()->cancelActiveSession());
}

// --- Over PocketSphinx ----------------------------------------------------------------

namespace {

// A dictation of espeak-ng speech over the machine's PocketSphinx models.
struct PocketSphinxDictation {
    explicit PocketSphinxDictation(StateHarness& harness) : speech(harness) {
        // The setting is seeded before the state is built below, so it is already there when the
        // constructor runs.
        harness.settings.seed(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
        harness.messageIndex.backgroundSaveResult = true;
        VirevidStateServices services = harness.services();
        // Only the speech services are swapped for the PocketSphinx ones; the rest stay the
        // harness's fakes. The copy is changed before the state is made from it.
        services.appleSpeechCapabilityService = speech.service;
        services.appleSpeechEngine = speech.engine;
        state = std::make_unique<VirevidState>(services, true);
        state->setStatusBarController(harness.statusBar.create());
        state->setSelectedLanguageCode(u"en"_s);
    }

    // The note and its dictation; `audio` is the recorded file.
    void start(const QString& audio, const QString& typed) {
        // Has to run before speakLive and stages, which both read `live->sessionID`. `typed` is
        // what the text field already shows, and may be empty.
        note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, MessageSourceType::fnQuick, std::nullopt);
        note->setText(u"Transcribing..."_s);
        note->setAudioFileURLString(QUrl::fromLocalFile(audio).toString());
        note->setAsrRouteReceipt(ASRRouteReceipt::atDispatch(1.0, u"appleSpeechTranscriber"_s,
                                                             u"apple-speechtranscriber"_s, u"en"_s, u"en_US"_s, true));
        state->setMessages({note});
        state->setCurrentTranscribingMessage(note);
        inserter = std::make_shared<FakeVoiceTypingStreamingTextInserter>();
        inserter->displayed = typed;
        live = std::make_shared<AppleSpeechLiveVoiceTypingState>();
        live->sessionID = QUuid::createUuid();
        live->inserter = inserter;
        live->language = TranscriptionLanguage::english;
        live->resolvedLocale = u"en_US"_s;
        // The dictation and the note's entry in the session map carry the same ID. That link makes
        // it the note's own dictation and lets diagnostic events be found by session.
        state->voiceTyping().appleSpeechLiveVoiceTypingState = live;
        state->voiceTyping().voiceTypingSessionByMessageID.insert(note->id(), live->sessionID);
    }

    // Opens the session under the dictation's ID and feeds the whole recording at once, not at
    // speaking pace. It does not finish the session: that is left to the run under test.
    void speakLive(const QString& wav) {
        const auto handler = runTask(speech.engine->startLiveSession(u"en_US"_s, live->sessionID,
                                                                     ignoreDictationUpdate), kSpeechTimeout);
        feedDictation(handler, SpeechFixtures::wavSamples(wav));
    }

    // Keeps this session's events of two stages, the ones that tell dispositions apart, as
    // "stage:outcome" such as "input_completed:ok". Reasons are left out.
    QStringList stages(const StateHarness& harness) const {
        QStringList lines;
        for (const FakeVoiceTypingDiagnostics::Event& event : harness.voiceTypingDiagnostics.events) {
            if (event.sessionID == live->sessionID && (event.stage == VoiceTypingStage::liveInputFallback ||
                                                       event.stage == VoiceTypingStage::inputCompleted))
                lines.append(voiceTypingStageRawText(event.stage) + u':' + event.outcome);
        }
        return lines;
    }

    // Declared before `state` and so destroyed after it: the state is built on this object's
    // service and engine.
    PocketSphinxSystemSpeech speech;
    std::unique_ptr<VirevidState> state;
    std::shared_ptr<Message> note;
    std::shared_ptr<FakeVoiceTypingStreamingTextInserter> inserter;
    std::shared_ptr<AppleSpeechLiveVoiceTypingState> live;
};

} // namespace

TEST(VirevidStateAppleSpeechLive, aRealLiveSessionCommitsWithEachDisposition) {
    if (!PocketSphinxSystemSpeech::englishModelAvailable())
        GTEST_SKIP() << "no English PocketSphinx model";
    struct Case {
        VoiceTypingLiveInsertionDisposition disposition;
        QStringList stages;
        bool done;
    };
    // Completed text is the only outcome that shows the done state. The paste fallback leaves the
    // input open, so it has no input_completed stage; kept partial text records the fallback and
    // then the completion.
    const Case cases[] = {
        {VoiceTypingLiveInsertionDisposition::completed, {u"input_completed:ok"_s}, true},
        {VoiceTypingLiveInsertionDisposition::fallbackToAtomicPaste, {u"live_input_fallback:atomic_paste_fallback"_s},
         false},
        {VoiceTypingLiveInsertionDisposition::partialTextPreserved,
         {u"live_input_fallback:partial_text_preserved"_s, u"input_completed:partial_text_preserved"_s}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.disposition));
        StateHarness harness;
        PocketSphinxDictation dictation(harness);
        const QString wav = dictation.speech.temp.file(u"dictation.wav"_s);
        REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(wav, SpeechFixtures::kSentence));
        harness.virevidRuns.probeAnswer = std::optional<double>(SpeechFixtures::wavSeconds(wav));
        dictation.start(wav, u"the quick"_s);
        // The fake inserter answers the commit with this disposition, so it must be set before the
        // run.
        dictation.inserter->disposition = c.disposition;
        dictation.speakLive(wav);

        runTask(dictation.state->systemSpeech().transcribeWithAppleSpeech(QUrl::fromLocalFile(wav)), kSpeechTimeout);

        // An assertion that stops the test, because the lines below read the first commit and an
        // empty list has none.
        ASSERT_EQ(dictation.inserter->commits.size(), 1);
        EXPECT_TRUE(hasLetters(dictation.inserter->commits.first()));
        EXPECT_EQ(dictation.note->text(), dictation.inserter->commits.first());
        // The run is given the file as well, so the segmentation is what shows that the text came
        // from the live session.
        EXPECT_EQ(dictation.note->asrRouteReceipt()->segmentation, u"apple_speechanalyzer_live_continuous"_s);
        EXPECT_EQ(dictation.stages(harness), c.stages);
        EXPECT_EQ(harness.floatingRecorder.shownStates.contains(FloatingRecorderState::Kind::done), c.done);
        EXPECT_EQ(dictation.state->voiceTyping().appleSpeechLiveInsertionDispositionBySession.value(dictation.live->sessionID),
                  c.disposition);
        EXPECT_FALSE(dictation.speech.engine->activeGeneration());
    }
}

TEST(VirevidStateAppleSpeechLive, aRealDictationWithoutItsSessionIsTranscribedFromTheFile) {
    if (!PocketSphinxSystemSpeech::englishModelAvailable())
        GTEST_SKIP() << "no English PocketSphinx model";
    StateHarness harness;
    PocketSphinxDictation dictation(harness);
    const QString wav = dictation.speech.temp.file(u"dictation.wav"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(wav, SpeechFixtures::kSentence));
    harness.virevidRuns.probeAnswer = std::optional<double>(SpeechFixtures::wavSeconds(wav));
    dictation.start(wav, QString());
    // The session was stopped before the key was released.
    dictation.speakLive(wav);
    // The audio was fed, but the session is cancelled by its ID before the run. The finalisation
    // finds nothing to take, and the same recording is transcribed from the file.
    runTask(dictation.speech.engine->cancelGeneration(dictation.live->sessionID), kSpeechTimeout);

    runTask(dictation.state->systemSpeech().transcribeWithAppleSpeech(QUrl::fromLocalFile(wav)), kSpeechTimeout);

    EXPECT_TRUE(hasLetters(dictation.note->text()));
    EXPECT_NE(dictation.note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_EQ(dictation.note->asrRouteReceipt()->segmentation, u"apple_speechanalyzer_live_to_file_fallback"_s);
    // The fall back still resolves the dictation's locale, so the receipt names it as a live
    // result would.
    EXPECT_EQ(dictation.note->asrRouteReceipt()->resolvedLocaleIdentifier, u"en_US"_s);
}

TEST(VirevidStateAppleSpeechLive, aRealSilentDictationKeepsWhatWasTypedLive) {
    if (!PocketSphinxSystemSpeech::englishModelAvailable())
        GTEST_SKIP() << "no English PocketSphinx model";
    StateHarness harness;
    PocketSphinxDictation dictation(harness);
    const QString wav = dictation.speech.temp.file(u"silence.wav"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSilenceWav(wav, 2.0));
    harness.virevidRuns.probeAnswer = std::optional<double>(2.0);
    // Two seconds of silence give no words, so this text is all there is to keep.
    dictation.start(wav, u"typed before the end"_s);
    dictation.speakLive(wav);

    runTask(dictation.state->systemSpeech().transcribeWithAppleSpeech(QUrl::fromLocalFile(wav)), kSpeechTimeout);

    EXPECT_EQ(dictation.note->text(), u"typed before the end"_s);
    EXPECT_NE(dictation.note->text(), StatusTexts::kNoSpeechDetected.text());
    // The kept text already stands in the text field. Only the note takes it over; a commit would
    // mean inserting it again.
    EXPECT_TRUE(dictation.inserter->commits.isEmpty());
    EXPECT_EQ(dictation.state->voiceTyping().appleSpeechLiveInsertionDispositionBySession.value(dictation.live->sessionID),
              VoiceTypingLiveInsertionDisposition::partialTextPreserved);
    EXPECT_EQ(dictation.state->voiceTyping().appleSpeechLiveVoiceTypingState, nullptr);
}
