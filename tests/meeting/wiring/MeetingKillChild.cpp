// Runs one meeting through the real coordinator until it is killed or the
// meeting has been handed over, and says on standard output what it knows
// to be on disk, one write(2) per line so that a kill never cuts one:
//   library <n> ok|failed      the library index read at start (n notes)
//   phase start|recording|stop|handedOver
//   journal <lifecycle> <updatedAt>   a session.json write returned true
//   manifest <ids>             a manifest save returned; the segment ids it holds
//   flushed <file> <bytes>     a track file holds at least these bytes
//   indexed <n>                the library index holds these n notes
//   done
// Arguments: the meetings folder, the library's home folder, the number of
// capture ticks before the stop.
#include "fakes/meeting/DiscardOnlySystemAudioCapture.h"
#include "MeetingChildLibrary.h"
#include "MeetingChildNeighbours.h"
#include "MeetingChildRecording.h"

#include "core/LinuxFileOps.h"
#include "fakes/meeting/FakeMeetingTranscriptionPipeline.h"
#include "fakes/meeting/MeetingStoreOverFolder.h"
#include "library/record/Message.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "meeting/coordinator/MeetingStopTransaction.h"
#include "meeting/detection/MeetingWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

#include <cstring>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A capture whose ticks the driver gives: each appends 20 ms of PCM to the
// system track's PCM copy and the microphone track and hands the samples on.
class PcmCapture final : public MeetingCaptureManager {
public:
    explicit PcmCapture(FileOps& ops) : m_ops(ops) {}

    bool isCapturing() const override { return m_capturing; }
    double capturedDuration() const override { return m_ticks * 0.02; }
    bool systemAudioUnavailable() const override { return false; }
    bool microphoneUnavailable() const override { return false; }
    std::optional<MeetingSystemAudioFailureKind> systemAudioFailureKind() const override { return std::nullopt; }
    SystemAudioCapture& systemCapture() override { return m_copy; }

    QCoro::Task<> startCapture(const QString&, bool includeMicrophone, MeetingAudioHostKind,
                               const MeetingTrackDestinations& destinations) override {
        m_destinations = destinations;
        const QString folder = QFileInfo(destinations.systemAudioURL).path();
        m_system = std::make_unique<ChildTrackFile>(m_ops, folder + u"/system-recovery.wav"_s,
                                                    growingWavHeader(ChildWavFormat::pcm16));
        if (includeMicrophone && destinations.microphoneAudioURL)
            m_microphone = std::make_unique<ChildTrackFile>(m_ops, *destinations.microphoneAudioURL,
                                                            growingWavHeader(ChildWavFormat::pcm16));
        m_capturing = true;
        co_return;
    }
    QCoro::Task<MeetingCaptureStopResult> stopCapture() override {
        if (!m_capturing)
            throw CaptureError(CaptureError::Kind::notCapturing);
        m_capturing = false;
        MeetingCaptureStopResult result;
        result.systemURL = m_destinations.systemAudioURL;
        result.micURL = m_microphone ? m_destinations.microphoneAudioURL : std::nullopt;
        result.duration = capturedDuration();
        result.systemRecoveryURL = QFileInfo(m_destinations.systemAudioURL).path() + u"/system-recovery.wav"_s;
        result.trackReceipts = receipts(MeetingTrackWriterState::finished);
        m_system.reset();
        m_microphone.reset();
        co_return result;
    }

    void tick() {
        if (!m_capturing)
            return;
        ++m_ticks;
        std::vector<float> samples(320);
        QByteArray pcm(int(samples.size() * 2), Qt::Uninitialized);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = float(((m_ticks * 320 + qint64(i)) % 64) - 32) / 64.0f;
            const qint16 value = qint16(samples[i] * 32767);
            std::memcpy(pcm.data() + i * 2, &value, 2);
        }
        m_system->append(pcm);
        if (onSystemAudioSamples)
            onSystemAudioSamples(samples);
        if (m_microphone) {
            m_microphone->append(pcm);
            if (onMicAudioSamples)
                onMicAudioSamples(samples);
        }
        if (m_ticks % 5 == 0 && onCaptureReceiptCheckpoint)
            onCaptureReceiptCheckpoint(receipts(MeetingTrackWriterState::writing));
    }

private:
    // What a capture that lost nothing reports: one callback per tick from
    // the start, every buffer taken by its writer. The system track has no
    // writer of its own here, only its PCM copy.
    MeetingCaptureTrackReceipts receipts(MeetingTrackWriterState microphoneWriter) const {
        return wholeCaptureReceipts(m_ticks, 320, capturedDuration(), m_microphone != nullptr, microphoneWriter);
    }
    struct Copy final : DiscardOnlySystemAudioCapture {};
    FileOps& m_ops;
    MeetingTrackDestinations m_destinations;
    std::unique_ptr<ChildTrackFile> m_system;
    std::unique_ptr<ChildTrackFile> m_microphone;
    bool m_capturing = false;
    qint64 m_ticks = 0;
    Copy m_copy;
};

// The app-wide state as far as the completion asks it: the driver's note
// list over the library store, saved whole and waited for; every window of
// a finished track reads as silence.
class LibraryAppState final : public MeetingChildAppState {
public:
    using MeetingChildAppState::MeetingChildAppState;

    QString activeBackend() const override { return u"parakeet"_s; }
    QCoro::Task<bool> saveMessagesAwaited() override {
        if (!m_library.saveMessages(m_notes, true))
            co_return false;
        m_library.waitForPendingSaves();
        say("indexed " + QByteArray::number(m_notes.size()));
        co_return true;
    }
    QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeMeetingChunkGated(std::vector<float>) override {
        co_return MeetingChunkTranscriptionOutcome::completed(std::nullopt, std::nullopt);
    }
};

// Keeps the pipeline it made, so the driver can report text through it.
class KeptPipelines final : public ChunkedTranscriptionPipelineFactory {
public:
    std::shared_ptr<FakeMeetingTranscriptionPipeline> last;
    std::shared_ptr<MeetingTranscriptionPipeline> make(double) override {
        last = std::make_shared<FakeMeetingTranscriptionPipeline>();
        return last;
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 4)
        return 2;
    const QString meetings = QFile::decodeName(argv[1]);
    const QString home = QFile::decodeName(argv[2]);
    const int ticksBeforeStop = QByteArray(argv[3]).toInt();
    FileOps& ops = LinuxFileOps::shared();

    // The library the program keeps beside its meetings.
    MeetingChildLibrary childLibrary(home, ops);
    TranscriptStorage& library = childLibrary.storage();
    QList<std::shared_ptr<Message>> notes = library.loadMessages();
    say("library " + QByteArray::number(notes.size()) + (library.didFailToLoadMessageIndex() ? " failed" : " ok"));

    MeetingTranscriptStorage meetingStore(meetingStoreOverFolder(meetings, ops));
    ReportingMeetingStore store(meetingStore);
    PcmCapture capture(ops);
    KeptPipelines pipelines;
    LibraryAppState appState(library, notes);
    MeetingChildNeighbours neighbours;
    MeetingCoordinator coordinator(neighbours.services(capture, store, pipelines, appState));
    coordinator.configure();

    int ticks = 0;
    bool stopping = false;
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
                                                u"words at tick "_s + QString::number(ticks), std::nullopt, false});
                coordinator.persistLiveTranscript();
                // The windows the text came from, so that the completion
                // finds the tracks covered and keeps the live text.
                QList<ChunkedTranscriptionWindowResult> windows;
                for (MeetingAudioStream stream : {MeetingAudioStream::system, MeetingAudioStream::microphone}) {
                    ChunkedTranscriptionWindowResult window;
                    window.stream = stream;
                    window.window = {qint64(ticks - 3) * 320, 3 * 320};
                    windows.append(window);
                }
                coordinator.recordProcessedWindows(windows);
                // The library goes on being written while the meeting runs.
                notes.append(std::make_shared<Message>(QUuid::createUuid(), u"2026-12-29 01:00"_s,
                                                       1'798'506'000.0 + ticks, MessageSourceType::recorded,
                                                       std::nullopt));
                notes.last()->setText(u"note "_s + QString::number(ticks));
                if (library.saveMessages(notes, true)) {
                    library.waitForPendingSaves();
                    say("indexed " + QByteArray::number(notes.size()));
                }
            }
            if (ticks == ticksBeforeStop) {
                stopping = true;
                say("phase stop");
                coordinator.stopMeeting(MeetingStopTrigger::userButton);
            }
            return;
        }
        if (stopping && coordinator.stopTransaction() && coordinator.stopTransaction()->didComplete()) {
            driver.stop();
            say("phase handedOver");
            // Background checkpoint writes may still be on their way.
            QThreadPool::globalInstance()->waitForDone();
            say("done");
            QCoreApplication::exit(0);
        }
    });
    driver.start();
    say("phase start");
    coordinator.startMeeting(MeetingApp::zoom, false);
    return QCoreApplication::exec();
}
