// The speaker identification run of DiarizationManager: admission, the
// receipt saved before any model work, the gated inference and the endings.

#include "speakers/DiarizationManager.h"
#include "speakers/NoteFieldRollback.h"

#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "core/ThreadPoolTask.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/receipts/DiarizationRunReceipt.h"
#include "library/record/AudioDurationReader.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "runtimes/speakermodel/SpeakerModelRuntime.h"
#include "speakers/DiarizationNoteHost.h"
#include "speakers/DiarizationRunTexts.h"
#include "speakers/alignment/MeetingSpeakerRebuild.h"
#include "speakers/alignment/SentencePieces.h"
#include "speakers/alignment/SpeakerTurnSanitizing.h"
#include "speakers/engine/Nemotron3SpeakerDetection.h"
#include "speakers/engine/SpeakerDiarizer.h"
#include "speakers/store/OnnxSpeakerModelFiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Upper limit on the run's wait for its turn at the transcription gate. When it passes, the wait
// ends as a failure that takes the same path as a failed inference, so the audio is still
// released.
constexpr double kRunGateWaitSeconds = 120;
// The part of the bar the activity pass may fill: a pass half done shows 0.5 x 0.95 = 0.475, and a
// finished one 0.95. The bar stays short of full while the turns are still to be cleaned, stored
// and saved.
constexpr double kRunInferenceShare = 0.95;
// Used both to ask for the audio and to turn its sample count into seconds, so the two always
// agree.
constexpr int kRunSampleRate = DiarizationAudioMaterializer::kTargetSampleRate;

// What the gated inference hands back to the run.
struct GatedSpeakerInference {
    QList<SpeakerTurn> turns;
    // Distinct slots among the raw segments, taken before the speaker count is resolved; it can
    // differ from the number of speakers in `turns`.
    qint64 rawClusterCount = 0;
    Nemotron3SpeakerDetection::CountOutcome outcome = Nemotron3SpeakerDetection::CountOutcome::automatic;
    QString note;
};

// The note's receipts and speaker fields as they were before the run wrote
// any. The transcript fields are taken later, just before a meeting's result
// writes them, so that a failed save never undoes a change made meanwhile.
struct RunNoteSnapshot {
    // An absent value is a state of its own here: it means the note had none, and putting it back
    // clears the field again.
    std::optional<DiarizationRunReceipt> runReceipt;
    std::optional<DiarizationRunReceipt> lastAttemptReceipt;
    std::optional<QList<SpeakerTurn>> speakerTurns;
    std::optional<QList<SpeakerAttributedSegment>> speakerSegments;
    std::optional<QMap<QString, QString>> speakerNames;
    std::optional<QList<SpeakerLabelOverride>> speakerLabelOverrides;

    // The values are matched to the fields by position. Both receipts have the same type, so
    // swapping them would still compile; keep this list in the order of the declarations.
    static RunNoteSnapshot of(const Message& note) {
        return {note.diarizationRunReceipt(), note.diarizationLastAttemptReceipt(), note.speakerTurns(),
                note.speakerSegments(),       note.speakerNames(),                  note.speakerLabelOverrides()};
    }

    // Puts `before`'s fields back wherever the note still holds this one's.
    void putBackIfUnchanged(Message& note, const RunNoteSnapshot& before) const {
        // `this` is what the run wrote and `before` is what stood there earlier. Each field is
        // compared on its own, so a change to one of them made during the save keeps that field
        // and does not stop the others from going back.
        putFieldBackIfUnchanged(note, &Message::diarizationRunReceipt, &Message::setDiarizationRunReceipt,
                                runReceipt, before.runReceipt);
        putFieldBackIfUnchanged(note, &Message::diarizationLastAttemptReceipt,
                                &Message::setDiarizationLastAttemptReceipt, lastAttemptReceipt,
                                before.lastAttemptReceipt);
        putFieldBackIfUnchanged(note, &Message::speakerTurns, &Message::setSpeakerTurns, speakerTurns,
                                before.speakerTurns);
        putFieldBackIfUnchanged(note, &Message::speakerSegments, &Message::setSpeakerSegments, speakerSegments,
                                before.speakerSegments);
        putFieldBackIfUnchanged(note, &Message::speakerNames, &Message::setSpeakerNames, speakerNames,
                                before.speakerNames);
        putFieldBackIfUnchanged(note, &Message::speakerLabelOverrides, &Message::setSpeakerLabelOverrides,
                                speakerLabelOverrides, before.speakerLabelOverrides);
    }
};

// The receipt's names of the note's source types.
QString runReceiptSourceType(MessageSourceType source) {
    // There is no default case, so a compiler can warn when a source type is added. A value
    // outside the enumerators falls through to the last return and is recorded as "recorded".
    switch (source) {
    case MessageSourceType::fnQuick:
        return u"fn_quick"_s;
    case MessageSourceType::recorded:
        return u"recorded"_s;
    case MessageSourceType::imported:
        return u"imported"_s;
    case MessageSourceType::meeting:
        return u"meeting"_s;
    }
    return u"recorded"_s;
}

// Refuses NaN, infinities, zero and negative lengths, so that a reader answering 0 for a file it
// can't measure counts as no reading.
bool isUsableRunDuration(double seconds) {
    return std::isfinite(seconds) && seconds > 0;
}

// The audio's length, cheapest reading first; none when no reading works.
QCoro::Task<std::optional<double>> measureRunAudioDuration(AudioDurationReader* reader, QString path) {
    // Without a reader the length is simply unknown; the receipt then carries none and the run
    // goes on.
    if (!reader)
        co_return std::nullopt;
    // Each reading has its own try block, so neither an exception nor an unusable value ends the
    // search: a container that reports 0 s leads on to the frame count, and that one to the
    // player.
    try {
        QCoro::Task<double> reading = reader->containerDuration(path);
        const double seconds = co_await std::move(reading);
        if (isUsableRunDuration(seconds))
            co_return seconds;
    } catch (const std::exception&) {
        // The next reading may still work.
    }
    try {
        QCoro::Task<AudioDurationReader::AudioFileLength> reading = reader->audioFileLength(path);
        const AudioDurationReader::AudioFileLength length = co_await std::move(reading);
        // A rate of zero would make the division meaningless. The cast keeps the fraction: 24000
        // frames at 16000 Hz give 1.5 s, not 1.
        if (length.sampleRate > 0) {
            const double seconds = static_cast<double>(length.frameCount) / length.sampleRate;
            if (isUsableRunDuration(seconds))
                co_return seconds;
        }
    } catch (const std::exception&) {
    }
    try {
        QCoro::Task<double> reading = reader->playerDuration(path);
        const double seconds = co_await std::move(reading);
        if (isUsableRunDuration(seconds))
            co_return seconds;
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

// Starts from false, so an error that is not a CancelledError, or a class derived from it, counts
// as a plain failure. The caller also looks at the stop token, because a stopped inference may
// surface as some other error.
bool isRunCancellation(const std::exception_ptr& error) {
    bool cancelled = false;
    visitError(error, [&cancelled](const std::exception& held) {
        cancelled = dynamic_cast<const CancelledError*>(&held) != nullptr;
    });
    return cancelled;
}

// Counts ids, not turns: turns of A, B, A give 2.
qint64 runDistinctSpeakerCount(const QList<SpeakerTurn>& turns) {
    QSet<QString> speakers;
    for (const SpeakerTurn& turn : turns)
        speakers.insert(turn.speakerId);
    return speakers.size();
}

// The diarization off the GUI thread while the gate is held, then the clean
// turns back on it.
QCoro::Task<GatedSpeakerInference> inferSpeakersUnderGate(DiarizationManager* manager, const Clock* clock,
                                                          std::shared_ptr<SpeakerDiarizer> diarizer,
                                                          std::shared_ptr<const SpeakerDetectionSampleSource> source,
                                                          quint64 run, std::optional<int> speakerCount,
                                                          double audioSeconds, double loadSeconds, QString logLabel,
                                                          std::stop_token stop) {
    namespace detection = Nemotron3SpeakerDetection;
    // Read once the gate's body is running, so the logged inference time leaves out the wait for
    // the gate. Time spent queued for a pool thread is included.
    const double inferenceStart = clock->monotonicSeconds();
    // The diarizer reports on the pool's thread; the manager is only reached
    // on its own thread, and only while it still exists.
    const QPointer<DiarizationManager> weak(manager);
    // The pass holds its own shared references to the diarizer and the samples, so both outlive
    // the work on the pool thread even if the manager drops its diarizer meanwhile. The run number
    // goes along so that late reports can be told from the next run's.
    auto pass = [diarizer, source, weak, run, speakerCount, stop] {
        const std::function<void(double)> progress = [weak, run](double fraction) {
            DiarizationManager::postInferenceProgress(weak, run, fraction);
        };
        return diarizer->diarize(*source, speakerCount, progress, stop);
    };
    const SpeakerDiarization diarization = co_await runOnThreadPool(std::move(pass));
    const double inferenceSeconds = clock->monotonicSeconds() - inferenceStart;
    // Shows the pass as complete without waiting for queued reports. Those of this run that arrive
    // later carry at most 0.95 for a fraction up to 1, and applyInferenceProgress drops them as
    // not above what is shown.
    manager->setState(DiarizationManagerState::diarizing(kRunInferenceShare));

    // A set, so that a slot with several segments counts once: segments in slots 0, 2, 2 give 2.
    std::set<qint64> rawSlots;
    for (const detection::Segment& segment : diarization.rawSegments)
        rawSlots.insert(segment.slot);
    const detection::CountResolution& resolution = diarization.resolution;
    GatedSpeakerInference inference;
    // The turns come from the resolved segments, not the raw ones. The audio's length is passed as
    // a bound only when it is known to be positive; a length of 0 passed as a bound would describe
    // audio with no room for a turn.
    inference.turns = sanitizeSpeakerTurns(speakerSegmentRecords(resolution.segments),
                                           audioSeconds > 0 ? std::optional<double>(audioSeconds) : std::nullopt);
    inference.rawClusterCount = static_cast<qint64>(rawSlots.size());
    inference.outcome = resolution.outcome;
    inference.note = resolution.note;
    // The segment count logged here is taken before sanitizing, so it need not equal the turn
    // count in the run's closing log line.
    logLine(u"Diarization", logLabel + u", "_s + resolution.note + u", "_s
                                + QString::number(resolution.segments.size()) + u" raw segments, model load "_s
                                + QString::asprintf("%.2f", loadSeconds) + u"s, inference "_s
                                + QString::asprintf("%.2f", inferenceSeconds) + u"s for "_s
                                + QString::asprintf("%.1f", audioSeconds) + u"s of audio"_s);
    co_return inference;
}

} // namespace

void DiarizationManager::postInferenceProgress(QPointer<DiarizationManager> manager, quint64 run, double fraction) {
    const double progress = fraction * kRunInferenceShare;
    // The application object is the context because it lives on the GUI thread and can be named
    // from any thread. The weak pointer is only tested inside the posted call, on the manager's
    // own thread, where the manager can't be destroyed between the test and the use.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [manager, run, progress] {
            if (manager)
                manager->applyInferenceProgress(run, progress);
        },
        Qt::QueuedConnection);
}

// Both checks matter: the run number tells one run from the next, and the active id refuses
// reports that arrive when no run is in progress. With 0.475 shown, a late report of 0.38 is
// dropped, and so is a second 0.475.
void DiarizationManager::applyInferenceProgress(quint64 run, double progress) {
    // A pass that ends before its awaiter suspends resumes the run without a
    // turn of the event loop, so its reports can still be queued when the
    // next run of the same note starts: the note's id cannot tell them apart.
    if (!m_activeMessageID || m_activeRun != run)
        return;
    // Reports arrive out of step with the pass; the bar never goes back.
    if (m_state.kind == DiarizationManagerState::Kind::diarizing && progress <= m_state.progress)
        return;
    setState(DiarizationManagerState::diarizing(progress));
}

// The order of the checks decides which text the user sees when several reasons hold. Nothing in
// the manager changes, so runRefusal can ask the same questions without starting anything.
const LocalizedText* DiarizationManager::admissionRefusal(
    const Message& note, DiarizationNoteHost& host,
    std::optional<QList<MeetingSpeakerSourceSegment>>* meetingTranscript) const {
    const bool isMeeting = note.sourceType() == MessageSourceType::meeting;
    // Meeting speakers come from the meeting's own transcript, which an edit
    // would no longer match.
    if (isMeeting && note.editedText())
        return &kSpeakerMeetingRevertEdits;
    if (host.isTranscribing() || host.isRecording())
        return &kSpeakerBusyTranscribing;
    const std::optional<QUrl> audioURL = audioFileURL(note);
    // A note without an audio URL gives an empty path, so the next test covers both a missing
    // reference and a missing file.
    const QString audioPath = audioURL ? audioURL->path() : QString();
    if (audioPath.isEmpty() || !QFileInfo::exists(audioPath))
        return &kSpeakerNoAudio;
    if (isMeeting) {
        // A meeting without a session id keeps this empty and is refused just like one whose
        // transcript the host can't supply.
        std::optional<QList<MeetingSpeakerSourceSegment>> transcript;
        if (note.meetingSessionID())
            transcript = host.meetingTranscript(*note.meetingSessionID());
        if (!transcript)
            return &kSpeakerMeetingManifestUnavailable;
        // Filled in before the last check, so a caller may receive a transcript together with a
        // refusal and must look at the returned pointer first.
        if (meetingTranscript)
            *meetingTranscript = std::move(transcript);
    }
    // Without a runtime or a pinned model build no run can give a result, so
    // none starts: no receipt, no model work.
    if (!canRunSpeakerModel())
        return &kSpeakerIdentificationNotAvailable;
    return nullptr;
}

// Does not look at whether another run is in progress: none here still lets identifySpeakers
// ignore the request while one is active.
std::optional<QString> DiarizationManager::runRefusal(const Message& note, DiarizationNoteHost& host) const {
    if (const LocalizedText* refusal = admissionRefusal(note, host, nullptr))
        return refusal->text();
    return std::nullopt;
}

// With the ONNX models configured, the runtime and the spec are not consulted at all. Without
// them, a true answer guarantees that `spec` holds a value, which identifySpeakers relies on when
// it reads the manifest identity.
bool DiarizationManager::canRunSpeakerModel() const {
    if (m_services.onnx)
        return m_services.onnx->runner.isAvailable() && m_services.onnx->files.hasSource();
    return m_services.runtime.isAvailable() && m_services.spec;
}

bool DiarizationManager::isRunningForMessage(const Message& note) const {
    // An empty optional never equals an id, so the answer is false when no run is in progress.
    return m_activeMessageID == note.id();
}

QCoro::Task<bool> DiarizationManager::identifySpeakers(std::shared_ptr<Message> note, DiarizationNoteHost& host,
                                                       std::optional<int> speakerCount, bool forceRerun) {
    // The shared pointer keeps the note alive across the awaits even if the library lets it go;
    // the host is only a reference and must outlive the whole run.
    if (!note || !host.findMessage(note->id()))
        co_return false;
    const QUuid messageID = note->id();
    // Checked before the busy test, so a note that already has speakers answers true even while
    // another note is being identified.
    if (note->hasSpeakerAttribution() && !forceRerun) {
        logLine(u"Diarization", u"Reusing existing result for message "_s + StoredJson::uuidText(messageID)
                                    + u"; re-run was not requested"_s);
        co_return true;
    }
    // One run in the whole program; a second request is ignored, not queued.
    if (m_activeMessageID)
        co_return false;
    // Set before the refusals, so that a failed state is shown for this note. Requests ignored
    // above leave the state and its note as they were.
    setStateMessageID(messageID);

    const bool isMeeting = note->sourceType() == MessageSourceType::meeting;
    std::optional<QList<MeetingSpeakerSourceSegment>> meetingTranscript;
    if (const LocalizedText* refusal = admissionRefusal(*note, host, &meetingTranscript)) {
        setState(DiarizationManagerState::failed(refusal->text()));
        co_return false;
    }
    const std::optional<QUrl> audioURL = audioFileURL(*note);
    const QString audioPath = audioURL ? audioURL->path() : QString();
    const SpeakerDiarizerDescription description = speakerDiarizerDescription();
    // A stop source that was once requested stays so, hence a new one for each run. There is no
    // await between the busy test and setActiveMessageID below, so two requests on the GUI thread
    // can't both get through.
    m_runStop = std::stop_source();
    const std::stop_token stop = m_runStop.get_token();
    setActiveMessageID(messageID);
    // Must be read after the id is set, because becoming active is what gives the run its number.
    const quint64 run = m_activeRun;

    // Every ending from here on goes through this: an active id left behind would make all later
    // requests be ignored. The state is published first, so whoever reacts to the id being cleared
    // already sees how the run ended.
    const auto endRun = [this](const DiarizationManagerState& state, bool outcome) {
        setState(state);
        setActiveMessageID(std::nullopt);
        return outcome;
    };

    // The receipt, saved before any model or audio work.
    const RunNoteSnapshot snapshot = RunNoteSnapshot::of(*note);
    DiarizationRunReceipt::StartInputs inputs;
    inputs.operationID = QUuid::createUuid();
    // Both receipts are needed: a run that ends without a result updates only the last attempt,
    // which can therefore be newer than the run receipt.
    inputs.generation = DiarizationRunReceipt::nextGeneration(snapshot.runReceipt, snapshot.lastAttemptReceipt);
    inputs.sourceType = runReceiptSourceType(note->sourceType());
    if (speakerCount)
        inputs.requestedSpeakerCount = *speakerCount;
    inputs.appVersion = m_services.system.appVersion;
    inputs.appBuild = m_services.system.appBuild;
    inputs.sourceCommit = m_services.system.sourceCommit;
    inputs.sourceTree = m_services.system.sourceTree;
    inputs.speechToolkitRevision = m_services.system.speechToolkitRevision;
    if (m_services.onnx) {
        // What is installed now; the run records the loaded models' own once
        // they are loaded.
        OnnxSpeakerModelFiles* files = &m_services.onnx->files;
        auto identity = [files] { return files->installedFilesIdentity(); };
        inputs.modelManifestSHA256 = co_await runOnThreadPool(std::move(identity));
    } else {
        inputs.modelManifestSHA256 = m_services.spec->manifestIdentity();
    }
    inputs.modelArchive = description.modelName;
    inputs.engine = description.engine;
    inputs.computeUnits = description.computeUnits;
    inputs.feedBlockSeconds = description.feedBlockSeconds;
    inputs.clusteringThreshold = description.clusteringThreshold;
    inputs.minimumSegmentDurationSeconds = description.minimumSegmentDurationSeconds;
    inputs.speakerCountMethod = description.countMethod;
    const std::optional<ASRRouteReceipt> routeReceipt = note->asrRouteReceipt();
    // Points into the local above, which has to stay alive until atRunStart has read the inputs.
    inputs.routeReceipt = routeReceipt ? &*routeReceipt : nullptr;
    if (const std::optional<AudioImportTransactionReceipt>& import = note->audioImportTransaction();
        import && import->ownedMedia)
        inputs.ownedMediaSHA256 = import->ownedMedia->sha256;
    const QFileInfo audioInfo(audioPath);
    if (audioInfo.isFile())
        inputs.inputByteCount = static_cast<quint64>(audioInfo.size());
    if (note->cachedAudioDuration()) {
        inputs.inputDurationSeconds = note->cachedAudioDuration();
    } else {
        QCoro::Task<std::optional<double>> measuring = measureRunAudioDuration(m_services.durations, audioPath);
        inputs.inputDurationSeconds = co_await std::move(measuring);
    }
    inputs.runtimeArchitecture = m_services.system.runtimeArchitecture;
    inputs.operatingSystemVersion = m_services.system.operatingSystemVersion;
    inputs.physicalMemoryBytes = m_services.system.physicalMemoryBytes;
    inputs.createdAt = m_services.clock.nowSeconds();
    DiarizationRunReceipt receipt = DiarizationRunReceipt::atRunStart(inputs);
    // Only the last attempt is written at the start. The receipt of the result the note already
    // has stays in place until a new result replaces it.
    note->setDiarizationLastAttemptReceipt(receipt);
    QCoro::Task<bool> savingReceipt = host.saveMessagesAwaited();
    if (!co_await std::move(savingReceipt)) {
        putFieldBackIfUnchanged(*note, &Message::diarizationLastAttemptReceipt,
                                &Message::setDiarizationLastAttemptReceipt, std::optional(receipt),
                                snapshot.lastAttemptReceipt);
        co_return endRun(DiarizationManagerState::failed(kSpeakerStateSaveFailed.text()), false);
    }
    // Taken after the receipt is saved, so the recorded duration leaves out the preparation above.
    // This is wall-clock time, which may be set back: a start of 100 and an end of 98 are recorded
    // as 0, not -2.
    const double startTime = m_services.clock.nowSeconds();
    const auto finishReceipt = [this, &receipt, startTime] {
        receipt.wallDurationSeconds = std::max(0.0, m_services.clock.nowSeconds() - startTime);
    };
    // An ending without a result: the attempt as it ended, recorded as far
    // as the library lets it be.
    const auto saveEndedAttempt = [&] {
        // Callers mark the receipt's ending first, then call this. They don't use the save's
        // answer, since the run ends the same way whether or not the attempt could be recorded.
        finishReceipt();
        note->setDiarizationLastAttemptReceipt(receipt);
        return host.saveMessagesAwaited();
    };

    // Readiness, audio and the gated inference. The audio is released after
    // the gated work on every path, the gate's own time-out included.
    GatedSpeakerInference inference;
    // Failures are carried out of the handlers in a pointer because a coroutine can't await inside
    // a catch block, and the ending has to await a save.
    std::exception_ptr failure;
    try {
        const EnsuredSpeakerDiarizer ensured = co_await ensureSpeakerDiarizer(stop);
        // Replaces the identity read at the start, as an install or repair during readiness may
        // have changed the files.
        if (ensured.modelIdentity)
            receipt.modelManifestSHA256 = ensured.modelIdentity;
        // A cancel that came while the model was being made ready takes effect here, before any
        // audio is read.
        if (stop.stop_requested())
            throw CancelledError();
        setState(DiarizationManagerState::diarizing(0.0));
        const double materializeStart = m_services.clock.monotonicSeconds();
        QCoro::Task<DiarizationAudio> materializing = materializeAudio(audioPath, kRunSampleRate);
        const DiarizationAudio audio = co_await std::move(materializing);
        const qint64 sampleCount = audio.source ? audio.source->sampleCount() : 0;
        logLine(u"Diarization", u"audio materialized: "_s + QString::number(sampleCount) + u" samples @ "_s
                                    + QString::number(kRunSampleRate) + u"Hz in "_s
                                    + QString::asprintf("%.2f", m_services.clock.monotonicSeconds() - materializeStart)
                                    + u"s ("_s + audio.origin + u')');
        const double audioSeconds = static_cast<double>(sampleCount) / kRunSampleRate;
        std::exception_ptr gatedFailure;
        try {
            // The body is a plain lambda that calls a coroutine taking its arguments by value. The
            // values are thus copied into the coroutine's own frame and stay valid if the lambda
            // is destroyed while the work is suspended.
            auto body = [this, diarizer = ensured.diarizer, source = audio.source, run, speakerCount,
                         audioSeconds, loadSeconds = ensured.modelLoadSeconds, logLabel = description.logLabel,
                         stop] {
                return inferSpeakersUnderGate(this, &m_services.clock, diarizer, source, run, speakerCount,
                                              audioSeconds, loadSeconds, logLabel, stop);
            };
            QCoro::Task<GatedSpeakerInference> gated = m_services.transcriptionGate.acquireTranscriptionGate(
                TranscriptionGateOperation::speakerDiarization, kRunGateWaitSeconds, std::move(body));
            inference = co_await std::move(gated);
        } catch (...) {
            gatedFailure = std::current_exception();
        }
        releaseDiarizationAudio(audio, audioPath);
        // A runner that died or was stopped in the run is no failed load; the
        // next run starts a new one.
        if (!ensured.diarizer->isUsable() && ensured.diarizer == m_onnxDiarizer) {
            // The identity describes the kept diarizer, so both go together. The comparison above
            // leaves a kept diarizer alone when it is not the one this run used.
            m_onnxDiarizer.reset();
            m_onnxModelIdentity.reset();
        }
        // Passed on only now, after the release and the drop, to the outer handler that records
        // every failure of the run.
        if (gatedFailure)
            std::rethrow_exception(gatedFailure);
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        const QString description = errorUserDescription(failure, u"Speaker identification failed"_s);
        logLine(u"Diarization", u"Failed: "_s + description);
        if (host.findMessage(messageID)) {
            // A requested stop counts as a cancellation whatever error came out. The receipt is
            // where the two differ: the state below is failed with the error's text in either
            // case.
            receipt.markStopped(isRunCancellation(failure) || stop.stop_requested(), m_services.clock.nowSeconds());
            QCoro::Task<bool> savingAttempt = saveEndedAttempt();
            co_await std::move(savingAttempt);
        }
        co_return endRun(DiarizationManagerState::failed(description), false);
    }

    receipt.rawClusterCount = inference.rawClusterCount;
    receipt.speakerCountOutcome = Nemotron3SpeakerDetection::outcomeText(inference.outcome);
    // For a meeting, empty turns are not decisive yet; the segments rebuilt from its transcript
    // settle it below.
    bool noSpeakers = !isMeeting && inference.turns.isEmpty();
    if (!noSpeakers && !host.findMessage(messageID)) {
        // The note left the library during the run, so the result is dropped, the receipt is
        // marked as cancelled and the state returns to idle, with no error shown.
        receipt.markStopped(true, m_services.clock.nowSeconds());
        QCoro::Task<bool> savingAttempt = saveEndedAttempt();
        co_await std::move(savingAttempt);
        logLine(u"Diarization", u"Ignoring result for recycled message "_s + StoredJson::uuidText(messageID));
        co_return endRun(DiarizationManagerState::idle(), false);
    }
    QList<SpeakerAttributedSegment> meetingSegments;
    if (!noSpeakers && isMeeting) {
        // The transcript holds a value here, because admission refused any meeting without one.
        meetingSegments = rebuildMeetingSpeakerSegments(*meetingTranscript, inference.turns, false, 0.0, 0.0,
                                                        splitTextAtTurnBoundaries);
        noSpeakers = meetingSegments.isEmpty();
    }
    if (noSpeakers) {
        receipt.markNoSpeakers(m_services.clock.nowSeconds());
        QCoro::Task<bool> savingAttempt = saveEndedAttempt();
        co_await std::move(savingAttempt);
        co_return endRun(DiarizationManagerState::failed(kSpeakerNoneFound.text()), false);
    }

    // The transcript fields as they are now: only a meeting's result writes
    // them, and only then does a failed save put them back, so that an edit
    // saved while the run went on is kept.
    const QString textBefore = note->text();
    const std::optional<QString> timestampedTextBefore = note->timestampedText();
    const std::optional<QString> rawTimestampedTextBefore = note->rawTimestampedText();
    bool wroteTranscript = false;
    QList<SpeakerTurn> turns = inference.turns;
    if (isMeeting) {
        const QString timed = meetingTimestampedText(*meetingTranscript);
        // An empty timed text leaves the note's transcript as it is, and the rollback below then
        // skips the transcript fields.
        if (!timed.isEmpty()) {
            note->setRawTimestampedText(timed);
            host.applyDisplayProjection(*note);
            wroteTranscript = true;
        }
        note->setSpeakerSegments(meetingSegments);
        // The stored turns, the speaker count and the turn total of a meeting are taken from its
        // segments, so they agree with what the note shows.
        turns = speakerTurnsFromSegments(meetingSegments);
    } else {
        // Clears segments that an earlier result may have left, which would not match the new
        // turns.
        note->setSpeakerSegments(std::nullopt);
    }
    // A new result discards the user's names and corrections.
    note->setSpeakerTurns(turns);
    note->setSpeakerNames(std::nullopt);
    note->setSpeakerLabelOverrides(std::nullopt);
    const qint64 speakers = runDistinctSpeakerCount(turns);
    receipt.finalTurnCount = turns.size();
    // The receipt has to be complete before the note gets it, with the speaker count, the ending
    // and the duration. This is the one ending that also replaces the run receipt.
    receipt.markSucceeded(speakers, m_services.clock.nowSeconds());
    finishReceipt();
    note->setDiarizationRunReceipt(receipt);
    note->setDiarizationLastAttemptReceipt(receipt);
    // Taken after the last write to these fields; taken earlier, it would not match the note, and
    // a failed save could not put the fields back.
    const RunNoteSnapshot written = RunNoteSnapshot::of(*note);
    const QString textWritten = note->text();
    const std::optional<QString> timestampedTextWritten = note->timestampedText();
    const std::optional<QString> rawTimestampedTextWritten = note->rawTimestampedText();
    QCoro::Task<bool> savingResult = host.saveMessagesAwaited();
    if (!co_await std::move(savingResult)) {
        // Only what this result wrote goes back, and only while the note
        // still holds it: a change made while the save was awaited is newer.
        written.putBackIfUnchanged(*note, snapshot);
        if (wroteTranscript) {
            putFieldBackIfUnchanged(*note, &Message::text, &Message::setText, textWritten, textBefore);
            putFieldBackIfUnchanged(*note, &Message::timestampedText, &Message::setTimestampedText,
                                    timestampedTextWritten, timestampedTextBefore);
            putFieldBackIfUnchanged(*note, &Message::rawTimestampedText, &Message::setRawTimestampedText,
                                    rawTimestampedTextWritten, rawTimestampedTextBefore);
        }
        co_return endRun(DiarizationManagerState::failed(kSpeakerResultSaveFailed.text()), false);
    }
    const QString hint = speakerCount ? QString::number(*speakerCount) : u"auto"_s;
    logLine(u"Diarization", QString::number(turns.size()) + u" turns, "_s + QString::number(speakers)
                                + u" speakers (hint: "_s + hint + u", engine: "_s + description.engine + u", "_s + inference.note
                                + u") for "_s + audioInfo.fileName());
    co_return endRun(DiarizationManagerState::idle(), true);
}
