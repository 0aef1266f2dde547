// One start of the program over the same home folder each time: the
// library load with its repairs, which turn the meetings an earlier start
// left behind into notes, then one new meeting through the real
// coordinator and the real store until it is killed or handed over. Says
// on standard output what it knows to be on disk, one write(2) per line so
// that a kill never cuts one (the store's and the program's log lines come
// in between):
//   recovering                 the library load and its repairs begin
//   recovered <n>              they returned; the note list holds n notes
//   phase start|recording|stop|commit|handedOver
//   journal <lifecycle> <updatedAt>   a session.json write returned true
//   manifest <ids>             a manifest save returned; the segment ids it holds
//   flushed <file> <bytes>     a track file holds at least these bytes
//   indexed <n>                the library index holds these n notes
//   micpending                 the stop left the microphone writer open
//   micclosed                  that writer closed its file
//   reattach <result>          the late microphone track was settled
//   done
// Arguments: the home folder, the number of capture ticks before the stop
// (0: no meeting, the start alone), and "open" to leave the microphone
// writer open past the stop or "closed".
#include "MeetingChildLibrary.h"
#include "MeetingChildNeighbours.h"
#include "MeetingChildRecording.h"
#include "state/StateHarness.h"

#include "app/AppInfo.h"
#include "app/ApplicationMeetings.h"
#include "core/LinuxFileOps.h"
#include "fakes/meeting/DiscardOnlySystemAudioCapture.h"
#include "fakes/meeting/FakeMeetingTranscriptionPipeline.h"
#include "library/storage/StorageError.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "meeting/coordinator/MeetingStopTransaction.h"
#include "meeting/pipeline/MeetingEchoSuppression.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "state/VirevidState.h"
#include "state/VirevidStateSettings.h"
#include "state/library/StateLibraryLifecycle.h"
#include "state/meeting/VirevidMeetingAppState.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

#include <cstring>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kSamplesPerTick = 320;

// The far side's signal and the near side's, told apart by their period.
float recoveryChildSample(qint64 index, int period) {
    return float((index % period) - period / 2) / float(period);
}

QByteArray pcm16Bytes(const std::vector<float>& samples) {
    QByteArray bytes(qsizetype(samples.size() * 2), Qt::Uninitialized);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const qint16 value = qint16(samples[i] * 32767);
        std::memcpy(bytes.data() + i * 2, &value, 2);
    }
    return bytes;
}

QByteArray float32Bytes(const std::vector<float>& samples) {
    return QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(float)));
}

// What an MPEG-4 writer has on disk before it finalises: the file type box
// and the start of the media data, never a movie box.
QByteArray unfinishedMp4Header() {
    QByteArray header;
    const auto putBig32 = [&](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        header.append(bytes, 4);
    };
    putBig32(24);
    header += "ftypM4A ";
    putBig32(0);
    header += "M4A isom";
    putBig32(8);
    header += "mdat";
    return header;
}

// The meeting capture as the program's writes its files: "system.m4a",
// which is never finalised, the system side's crash-safe 16-bit copy
// "system-recovery.wav" and the microphone's 32-bit float "mic.wav", each
// growing by 20 ms a tick. With the writer left open, the stop hands back
// before the microphone file is closed, which happens some ticks later.
class RecoveryChildCapture final : public MeetingCaptureManager {
public:
    RecoveryChildCapture(FileOps& ops, bool leaveMicrophoneOpen)
        : m_ops(ops), m_leaveMicrophoneOpen(leaveMicrophoneOpen) {}

    bool isCapturing() const override { return m_capturing; }
    double capturedDuration() const override { return double(m_ticks) * kSamplesPerTick / 16000.0; }
    bool systemAudioUnavailable() const override { return false; }
    bool microphoneUnavailable() const override { return false; }
    std::optional<MeetingSystemAudioFailureKind> systemAudioFailureKind() const override { return std::nullopt; }
    SystemAudioCapture& systemCapture() override { return m_copy; }

    QCoro::Task<> startCapture(const QString&, bool includeMicrophone, MeetingAudioHostKind,
                               const MeetingTrackDestinations& destinations) override {
        m_destinations = destinations;
        // In the order the program's capture makes them: the crash-safe copy
        // first, so that no compressed track is ever without it.
        m_systemCopy = std::make_unique<ChildTrackFile>(m_ops, recoveryURL(), growingWavHeader(ChildWavFormat::pcm16));
        m_system = std::make_unique<ChildTrackFile>(m_ops, destinations.systemAudioURL, unfinishedMp4Header());
        if (includeMicrophone && destinations.microphoneAudioURL)
            m_microphone = std::make_unique<ChildTrackFile>(m_ops, *destinations.microphoneAudioURL,
                                                            growingWavHeader(ChildWavFormat::float32));
        m_capturing = true;
        co_return;
    }
    QCoro::Task<MeetingCaptureStopResult> stopCapture() override {
        if (!m_capturing)
            throw CaptureError(CaptureError::Kind::notCapturing);
        m_capturing = false;
        MeetingCaptureStopResult result;
        result.systemURL = m_destinations.systemAudioURL;
        // As the program's capture does, the microphone track is handed on
        // only once its writer has let go of the file.
        result.micURL = m_microphone && !m_leaveMicrophoneOpen ? m_destinations.microphoneAudioURL : std::nullopt;
        result.duration = capturedDuration();
        result.systemTrackFinalized = false;
        result.systemRecoveryURL = recoveryURL();
        result.trackReceipts = receipts(m_leaveMicrophoneOpen ? MeetingTrackWriterState::writing
                                                              : MeetingTrackWriterState::finished);
        m_system.reset();
        m_systemCopy.reset();
        if (m_microphone && m_leaveMicrophoneOpen) {
            m_pendingClose = std::make_shared<MeetingMicrophoneWriterCompletion>();
            result.pendingMicrophoneWriterClose = m_pendingClose;
            say("micpending");
        } else {
            m_microphone.reset();
        }
        co_return result;
    }

    void tick() {
        if (!m_capturing)
            return;
        ++m_ticks;
        const std::vector<float> system = samples(64);
        const std::vector<float> microphone = samples(50);
        m_system->append(QByteArray(96, char(m_ticks)));
        m_systemCopy->append(pcm16Bytes(system));
        if (onSystemAudioSamples)
            onSystemAudioSamples(system);
        if (m_microphone) {
            m_microphone->append(float32Bytes(microphone));
            if (onMicAudioSamples)
                onMicAudioSamples(microphone);
        }
        if (m_ticks % 5 == 0 && onCaptureReceiptCheckpoint)
            onCaptureReceiptCheckpoint(receipts(MeetingTrackWriterState::writing));
    }

    // The open microphone writer's late buffers, then its close; true once
    // it has closed (or was never left open).
    bool drainOpenMicrophone() {
        if (!m_pendingClose)
            return true;
        if (m_lateTicks < 3) {
            ++m_lateTicks;
            ++m_ticks;
            m_microphone->append(float32Bytes(samples(50)));
            return false;
        }
        m_microphone.reset();
        say("micclosed");
        std::exchange(m_pendingClose, nullptr)->markClosed();
        return true;
    }

private:
    std::vector<float> samples(int period) const {
        std::vector<float> block(kSamplesPerTick);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = recoveryChildSample(m_ticks * kSamplesPerTick + qint64(i), period);
        return block;
    }
    QString recoveryURL() const { return QFileInfo(m_destinations.systemAudioURL).path() + u"/system-recovery.wav"_s; }
    // What a capture that lost nothing reports: one callback per tick from
    // the start, every buffer taken by its writer.
    MeetingCaptureTrackReceipts receipts(MeetingTrackWriterState microphoneWriter) const {
        return wholeCaptureReceipts(m_ticks, kSamplesPerTick, capturedDuration(), m_microphone != nullptr, microphoneWriter);
    }
    struct Copy final : DiscardOnlySystemAudioCapture {};
    FileOps& m_ops;
    const bool m_leaveMicrophoneOpen;
    MeetingTrackDestinations m_destinations;
    std::unique_ptr<ChildTrackFile> m_system;
    std::unique_ptr<ChildTrackFile> m_systemCopy;
    std::unique_ptr<ChildTrackFile> m_microphone;
    std::shared_ptr<MeetingMicrophoneWriterCompletion> m_pendingClose;
    bool m_capturing = false;
    qint64 m_ticks = 0;
    int m_lateTicks = 0;
    Copy m_copy;
};

// The app-wide state as the coordinator reads it in the program, except
// that every window of a finished track reads as silence (no engine runs
// here) and a save is waited for and reported.
class ReportingMeetingAppState final : public MeetingAppState {
public:
    explicit ReportingMeetingAppState(VirevidState& state) : m_inner(state), m_state(state) {}

    bool isAvailable() const override { return m_inner.isAvailable(); }
    bool isRecording() const override { return m_inner.isRecording(); }
    bool isSoundEffectsEnabled() const override { return false; }
    qint64 pendingModelSwitchCount() const override { return m_inner.pendingModelSwitchCount(); }
    QString activeBackend() const override { return m_inner.activeBackend(); }
    std::shared_ptr<Message> message(const QUuid& id) const override { return m_inner.message(id); }
    bool hasActiveMessage(const QUuid& id) const override { return m_inner.hasActiveMessage(id); }
    bool appendMessage(std::shared_ptr<Message> note) override { return m_inner.appendMessage(std::move(note)); }
    // The stop's commit: the program's awaited save, said before the write
    // can land, so that a kill may come while it is in flight.
    QCoro::Task<bool> saveMessagesAwaited() override {
        QCoro::Task<bool> saving = m_inner.saveMessagesAwaited();
        say("phase commit");
        if (!co_await std::move(saving))
            co_return false;
        say("indexed " + QByteArray::number(m_state.messages().size()));
        co_return true;
    }
    void generateAutoTitleIfEnabled(const QUuid&) override {}
    QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeMeetingChunkGated(std::vector<float>) override {
        co_return MeetingChunkTranscriptionOutcome::completed(std::nullopt, std::nullopt);
    }
    void setMeetingReTranscriptionBudgetToken(std::optional<QUuid> token) override {
        m_inner.setMeetingReTranscriptionBudgetToken(token);
    }

private:
    VirevidMeetingAppState m_inner;
    VirevidState& m_state;
};

// Keeps the pipeline it made, so the driver can report text through it.
// The tracks start a tenth of a second after the session clock, so that a
// lead applied twice shows in the stored times.
class LeadingPipelines final : public ChunkedTranscriptionPipelineFactory {
public:
    std::shared_ptr<FakeMeetingTranscriptionPipeline> last;
    std::shared_ptr<MeetingTranscriptionPipeline> make(double) override {
        last = std::make_shared<FakeMeetingTranscriptionPipeline>();
        last->lead = {{MeetingAudioStream::system, 1600}, {MeetingAudioStream::microphone, 1600}};
        return last;
    }
};

QString threeDigits(int ticks) {
    return QString::number(ticks).rightJustified(3, u'0');
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 4)
        return 2;
    const QString home = QFile::decodeName(argv[1]);
    const int ticksBeforeStop = QByteArray(argv[2]).toInt();
    const bool leaveMicrophoneOpen = QByteArray(argv[3]) == "open";
    FileOps& ops = LinuxFileOps::shared();

    // The program's library, meeting store and state, as its composition
    // root builds them; what the state asks of the desktop is faked.
    StateHarness harness;
    harness.timersOverride = &QtTimerSource::shared();
    MeetingChildLibrary childLibrary(home, ops);
    TranscriptStorage& library = childLibrary.storage();
    VirevidStateSettings::hasCompletedOnboarding.write(childLibrary.settings(), true);
    MeetingTranscriptStorage meetingStore(MeetingTranscriptStorage::Services{
        .meetingAudioFolder = [&library]() -> std::optional<QString> {
            try {
                return library.audioDirectory(MessageSourceType::meeting);
            } catch (const StorageError&) {
                return std::nullopt;
            }
        },
        .libraryFolder = [&library] { return library.baseDirectoryURL(); },
        .files = ops,
    });
    StateLibraryLifecycle lifecycle(library);
    VirevidState state(harness.servicesWith(childLibrary.settings(), harness.clock, lifecycle, library), true);

    ReportingMeetingStore store(meetingStore);
    RecoveryChildCapture capture(ops, leaveMicrophoneOpen);
    LeadingPipelines pipelines;
    ReportingMeetingAppState appState(state);
    MeetingChildNeighbours neighbours;
    TextMatchingMeetingEchoSuppression echoSuppression(neighbours.defaults, SystemClock::shared());
    MeetingCoordinatorServices parts = neighbours.services(capture, store, pipelines, appState);
    parts.appVersion = AppInfo::shortVersion();
    parts.appBuild = AppInfo::shortVersion();
    parts.echoSuppression = &echoSuppression;
    MeetingCoordinator coordinator(parts);
    coordinator.configure();
    // The recovery runs the same echo pass as a stop, as in the program.
    CoordinatorMeetingLibraryServices meetingServices(coordinator, meetingStore, &echoSuppression);
    lifecycle.attach(state, QtTimerSource::shared(), meetingServices);

    say("recovering");
    lifecycle.loadMessages(true);
    say("recovered " + QByteArray::number(state.messages().size()));
    if (ticksBeforeStop == 0) {
        // Work the load left on the thread pool (its scan of loose
        // recordings) ends before the library goes.
        QThreadPool::globalInstance()->waitForDone();
        library.waitForPendingSaves();
        say("done");
        return 0;
    }

    int ticks = 0;
    bool stopping = false;
    bool handedOver = false;
    QTimer driver;
    driver.setInterval(5);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!stopping && coordinator.isRecording()) {
            if (ticks == 0)
                say("phase recording");
            capture.tick();
            ++ticks;
            if (ticks % 3 == 0 && pipelines.last) {
                const double at = ticks * 0.02;
                pipelines.last->deliverSegment({SpeakerLabel::remote(), at - 0.06, at,
                                                u"remote words at tick "_s + threeDigits(ticks), std::nullopt, false});
                pipelines.last->deliverSegment({SpeakerLabel::me(), at - 0.05, at - 0.01,
                                                u"near words at tick "_s + threeDigits(ticks), std::nullopt, false});
                coordinator.persistLiveTranscript();
                // The windows the text came from, so that the completion
                // finds the tracks covered and keeps the live text.
                QList<ChunkedTranscriptionWindowResult> windows;
                for (MeetingAudioStream stream : {MeetingAudioStream::system, MeetingAudioStream::microphone}) {
                    ChunkedTranscriptionWindowResult window;
                    window.stream = stream;
                    window.window = {qint64(ticks - 3) * kSamplesPerTick, 3 * kSamplesPerTick};
                    windows.append(window);
                }
                coordinator.recordProcessedWindows(windows);
            }
            if (ticks == ticksBeforeStop) {
                stopping = true;
                say("phase stop");
                coordinator.stopMeeting(MeetingStopTrigger::userButton);
            }
            return;
        }
        if (stopping && !handedOver && coordinator.stopTransaction() && coordinator.stopTransaction()->didComplete()) {
            handedOver = true;
            say("phase handedOver");
        }
        if (handedOver && capture.drainOpenMicrophone()) {
            driver.stop();
            // The quarantine's lift is queued behind this tick; background
            // checkpoint writes may still be on their way.
            QTimer::singleShot(0, [&] {
                QThreadPool::globalInstance()->waitForDone();
                library.waitForPendingSaves();
                say("done");
                QCoreApplication::exit(0);
            });
        }
    });
    driver.start();
    say("phase start");
    coordinator.startMeeting(MeetingApp::zoom, false);
    return QCoreApplication::exec();
}
