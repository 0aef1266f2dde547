#pragma once

#include "core/Error.h"
#include "library/projection/DiarizationManagerAlignedSegment.h"
#include "speakers/DiarizationActivity.h"
#include "speakers/DiarizationAudio.h"
#include "speakers/DiarizationManagerState.h"
#include "speakers/DiarizationSystemInfo.h"
#include "speakers/engine/SpeakerDiarizer.h"
#include "speakers/store/Nemotron3ModelSpec.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <stop_token>

class AudioDurationReader;
class Clock;
class DiarizationNoteHost;
class FileOps;
class IdleSystemSleepHold;
class Message;
class Nemotron3Diarizer;
class Nemotron3ModelStore;
class OnnxSpeakerModelFiles;
class SettingsStore;
class SpeakerAlignment;
class SpeakerModelLastCheck;
class SpeakerDiarizationRunner;
class SpeakerModelRuntime;
class TranscriptionOperationGate;
struct Nemotron3FolderIdentity;
struct MeetingSpeakerSourceSegment;
struct ParakeetIntegrityIssue;
struct LocalizedText;

// The readiness refusals that are the manager's own, not the store's or the
// runtime's.
class DiarizationManagerError final : public Error {
public:
    enum class Kind {
        // This build carries no description of a speaker model to download.
        speakerModelUnavailable,
    };

    static DiarizationManagerError speakerModelUnavailable();
    Kind kind() const noexcept { return m_kind; }

private:
    DiarizationManagerError(Kind kind, QString code, QString userText, QString logDetail);
    Kind m_kind;
};

// The one speaker identification service: its runs (one at a time in the
// program) and what it publishes about them, the speaker model's readiness
// (install check, download, file check, load and the one-time repair) and
// the audio the model reads. Bound to the GUI thread; file work, installs,
// the load and the inference run on the thread pool, and progress from
// other threads is posted back here. Design notes: docs/design/speakers-identification.md.
class DiarizationManager final : public QObject, public DiarizationActivity {
    Q_OBJECT
    Q_PROPERTY(DiarizationManagerState state READ state NOTIFY stateChanged)
    Q_PROPERTY(std::optional<QUuid> activeMessageID READ activeMessageID NOTIFY activeMessageIDChanged)
    Q_PROPERTY(std::optional<QUuid> stateMessageID READ stateMessageID NOTIFY stateMessageIDChanged)

public:
    // The speaker model as two ONNX files run in the speech runner.
    struct OnnxSpeakers {
        OnnxSpeakerModelFiles& files;
        SpeakerDiarizationRunner& runner;
        // The configuration preset the models are created with.
        QString preset;
        // Each model's compute threads.
        int threads = 1;
    };

    struct Services {
        Nemotron3ModelStore& store;
        SpeakerModelRuntime& runtime;
        SettingsStore& settings;
        FileOps& files;
        SpeakerModelLastCheck& lastCheck;
        const Clock& clock;
        DiarizationAudioMaterializer& audio;
        // The model build this program carries (Nemotron3ModelSpec::current());
        // none means nothing can be downloaded.
        std::optional<Nemotron3ModelSpec> spec;
        // The run's inference waits its turn here with transcriptions and
        // other model work.
        TranscriptionOperationGate& transcriptionGate;
        // Kept on while a run is in progress; none holds nothing.
        IdleSystemSleepHold* idleSleepHold = nullptr;
        // Measures a note's audio when it has no cached duration; none
        // leaves the receipt's duration absent.
        AudioDurationReader* durations = nullptr;
        // The program and machine, as the run receipt records them.
        DiarizationSystemInfo system;
        // When given, the runs diarize with the ONNX models in the speech
        // runner; `store`, `runtime` and `spec` then serve no run.
        std::optional<OnnxSpeakers> onnx;
    };

    // The settings key of the archive digest whose one-time repair after a
    // load failure has been spent.
    static constexpr auto kRepairRecordKey = u"speakerModel.nemotron3.loadFailureRepairArchiveSHA256";
    // The same for the ONNX models: the installed files' identity whose
    // repair has been spent.
    static constexpr auto kOnnxRepairRecordKey = u"speakerModel.onnx.loadFailureRepairFilesSHA256";
    // The load configuration's preset and the compiled model's place.
    static constexpr auto kPresetName = u"c128-split-w8a8";
    static constexpr auto kModelSubfolder = u"Nemotron3Diarizer";

    explicit DiarizationManager(Services services, QObject* parent = nullptr);
    ~DiarizationManager() override;

    DiarizationManagerState state() const override { return m_state; }
    std::optional<QUuid> activeMessageID() const override { return m_activeMessageID; }
    std::optional<QUuid> stateMessageID() const override { return m_stateMessageID; }
    bool unpacksModelArchive() const override { return !m_services.onnx.has_value(); }
    // Set by the run; each notifies only on a change.
    void setState(const DiarizationManagerState& state);
    void setActiveMessageID(const std::optional<QUuid>& id);
    void setStateMessageID(const std::optional<QUuid>& id);

    // The loaded diarizer, kept for the life of the process once loaded.
    const std::shared_ptr<Nemotron3Diarizer>& nemotron3Diarizer() const { return m_nemotron3Diarizer; }

    struct EnsuredDiarizer {
        std::shared_ptr<Nemotron3Diarizer> diarizer;
        double modelLoadSeconds = 0;
    };
    struct LoadedDiarizer {
        std::shared_ptr<Nemotron3Diarizer> diarizer;
        double loadSeconds = 0;
    };

    // The loaded diarizer (load time 0 and nothing touched) or the whole
    // readiness sequence. Refuses at once, touching no file, when the runtime
    // is unavailable (its persistent error) or the build pins no model build.
    // `stop` is the run's: a load failure while it is requested is rethrown
    // as it is, and never counts as a failed load.
    QCoro::Task<EnsuredDiarizer> ensureNemotron3Diarizer(std::stop_token stop = {});
    QCoro::Task<LoadedDiarizer> prepareNemotron3Model(QString modelFolder, Nemotron3ModelSpec spec,
                                                      std::stop_token stop = {});
    // Reasons: "not_installed", "verification_failed", "load_failed".
    QCoro::Task<> downloadNemotron3Model(QString modelFolder, Nemotron3ModelSpec spec, QString reason);
    QCoro::Task<LoadedDiarizer> loadNemotron3Model(QString modelFolder);

    struct EnsuredSpeakerDiarizer {
        std::shared_ptr<SpeakerDiarizer> diarizer;
        double modelLoadSeconds = 0;
        // The loaded model's identity, as the receipt records it.
        std::optional<QString> modelIdentity;
    };

    // The run's diarizer: the ONNX models when the manager has them, else the
    // streaming diarizer of ensureNemotron3Diarizer. A kept diarizer that can
    // no longer serve (its runner is gone) is dropped and readiness runs
    // again, so the next run starts a new runner.
    QCoro::Task<EnsuredSpeakerDiarizer> ensureSpeakerDiarizer(std::stop_token stop = {});
    // What the run's diarizer is, known before any load.
    SpeakerDiarizerDescription speakerDiarizerDescription() const;
    // Ends the run in progress as cancelled: stops its inference and its
    // model transfers. Nothing when no run is in progress.
    void cancelRun();

    // Called on any thread; only posts to the GUI thread, where they change
    // the state while a run is active and the download is in the right phase.
    void handleModelDownloadProgress(qint64 received, qint64 expected);
    void handleModelExtractionStarted();

    // Blocking: for the thread pool.
    std::optional<ParakeetIntegrityIssue> verifyInstalledModelFiles(const QString& modelFolder,
                                                                    const Nemotron3ModelSpec& spec) const;
    bool invalidateInstallIfUnchanged(const QString& modelFolder,
                                      const std::optional<Nemotron3FolderIdentity>& identity) const;

    // The repair record: removed when it holds another archive's digest;
    // matches when it holds this one's.
    static void clearStaleRepairRecord(const Nemotron3ModelSpec& spec, SettingsStore& settings);
    static bool repairRecordMatches(const Nemotron3ModelSpec& spec, SettingsStore& settings);

    // The note's audio for the speaker model; see DiarizationAudioMaterializer.
    QCoro::Task<DiarizationAudio> materializeAudio(QString audioFilePath, int targetSampleRate);
    void releaseDiarizationAudio(const DiarizationAudio& audio, const QString& audioFilePath) const;

    // The speaker identification run of a note: admission and refusals, a
    // receipt saved before any model work, readiness, audio, the gated
    // inference, and the result stored on the note and saved. True when the
    // note ends with a speaker result (kept or new); false on every
    // refusal, failure, drop and ignored request. `speakerCount` absent
    // finds the number of speakers automatically.
    QCoro::Task<bool> identifySpeakers(std::shared_ptr<Message> note, DiarizationNoteHost& host,
                                       std::optional<int> speakerCount, bool forceRerun);
    // Why a run of the note would be refused at once, before any receipt or
    // model work (the text the failed state would carry); none when it may
    // start. Asked before work a run needs first, such as rebuilding the
    // note's timed lines, so that none is done for a run that cannot start.
    std::optional<QString> runRefusal(const Message& note, DiarizationNoteHost& host) const;
    // The note's identification run is in progress; a run for another note
    // answers false (isRunning is the busy signal for any note).
    bool isRunningForMessage(const Message& note) const;
    // Whether a run can ever give a result here: the speaker model's runtime
    // exists and a model build is pinned. False for the life of the program.
    bool canRunSpeakerModel() const;
    // The run in progress's number: each run takes the next one when it
    // becomes active, so a report of an earlier run of the same note, still
    // queued when the next one starts, is told apart from the next run's.
    quint64 activeRun() const { return m_activeRun; }
    // Called on any thread with the activity pass's fraction f; only posts.
    // On the GUI thread, while the manager still exists and `run` is the
    // run in progress, f x 0.95 is shown when it is above the progress
    // shown (any other state gives way to it).
    static void postInferenceProgress(QPointer<DiarizationManager> manager, quint64 run, double fraction);

    // The user's speaker corrections of a note: a rename writes its
    // `speakerNames`, a move or a merge its `speakerLabelOverrides`. The note
    // holds the edit when the call returns; the save is awaited, and a failed
    // one puts back only what the edit wrote, while the note still holds it.
    // True when the note now holds what was asked (saved, or nothing to
    // change); false when the edit was ignored (note gone, an id missing),
    // refused (the note's speakers being identified, the note being
    // transcribed, the pieces no longer the note's) or not saved. The host
    // and the alignment are read only before the save. Publishes nothing;
    // GUI thread.
    QCoro::Task<bool> renameSpeaker(std::shared_ptr<Message> note, DiarizationNoteHost& host, QString speakerId,
                                    QString newName);
    // `pieces` are the aligned pieces as the view showed them.
    QCoro::Task<bool> applySpeakerMove(std::shared_ptr<Message> note, DiarizationNoteHost& host,
                                       const SpeakerAlignment& alignment,
                                       QList<DiarizationManagerAlignedSegment> pieces, QString targetSpeakerId);
    QCoro::Task<bool> mergeSpeakers(std::shared_ptr<Message> note, DiarizationNoteHost& host,
                                    const SpeakerAlignment& alignment, QString sourceSpeakerId,
                                    QString targetSpeakerId);

Q_SIGNALS:
    void stateChanged();
    void activeMessageIDChanged();
    void stateMessageIDChanged();

private:
    // The refusal's text, or null; a meeting's transcript is handed out
    // when asked for.
    const LocalizedText* admissionRefusal(const Message& note, DiarizationNoteHost& host,
                                          std::optional<QList<MeetingSpeakerSourceSegment>>* meetingTranscript) const;
    void applyDownloadProgress(qint64 received, qint64 expected);
    void applyExtractionStarted();
    void applyInferenceProgress(quint64 run, double progress);
    // The ONNX models' readiness, step for step as the streaming diarizer's.
    QCoro::Task<EnsuredSpeakerDiarizer> ensureOnnxSpeakerDiarizer(std::stop_token stop);
    QCoro::Task<EnsuredSpeakerDiarizer> prepareOnnxSpeakerModel(std::stop_token stop);
    QCoro::Task<> downloadOnnxSpeakerModel(QString reason);
    QCoro::Task<EnsuredSpeakerDiarizer> loadOnnxSpeakerModel();

    Services m_services;
    DiarizationManagerState m_state;
    std::optional<QUuid> m_activeMessageID;
    quint64 m_activeRun = 0;
    std::optional<QUuid> m_stateMessageID;
    std::shared_ptr<Nemotron3Diarizer> m_nemotron3Diarizer;
    // The loaded ONNX models and their identity, kept while their runner lives.
    std::shared_ptr<SpeakerDiarizer> m_onnxDiarizer;
    std::optional<QString> m_onnxModelIdentity;
    // The run in progress's stop.
    std::stop_source m_runStop;
};
