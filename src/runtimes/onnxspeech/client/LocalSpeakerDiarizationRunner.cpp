/*
 * Runs a diarization as a conversation with one helper process: a request frame, the samples in
 * audio frames, then progress frames until a result or a failure arrives. StopDescriptor turns the
 * caller's stop token into a descriptor, which diarize hands to each send and receive together
 * with one deadline for the whole conversation. Where the two sides may have lost step, the
 * process is killed, so that no later run reads leftover frames. Loading starts the process and
 * passes its ownership to the model.
 */
#include "runtimes/onnxspeech/client/LocalSpeakerDiarizationRunner.h"

#include "core/CancelledError.h"
#include "core/ErrnoName.h"
#include "core/Log.h"
#include "runtimes/onnxspeech/client/SpeechRunnerCalls.h"
#include "runtimes/onnxspeech/client/SpeechRunnerProcess.h"

#include <QtEndian>

#include <cerrno>
#include <limits>
#include <optional>
#include <sys/eventfd.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kDiarizationTag = u"SpeechRunner";
constexpr QStringView kEngine = u"speaker-diarization";
constexpr QStringView kStep = u"diarization";
using Kind = SpeechRunnerFailure::Kind;
using Outcome = SpeechRunnerProcess::Outcome;

// A descriptor that becomes readable when the stop is requested, for the
// runner process's waits: no wait wakes up to look at the token.
class StopDescriptor {
public:
    // If the stop was requested before this, emplace runs the callback at once and the first wait
    // sees it. When eventfd fails, m_fd is negative and no callback is registered; the caller has
    // to check fd().
    explicit StopDescriptor(std::stop_token stop) : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (m_fd >= 0)
            m_callback.emplace(std::move(stop), Notify{m_fd});
    }
    ~StopDescriptor() {
        // No callback runs once this returns, so the descriptor can go.
        m_callback.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    StopDescriptor(const StopDescriptor&) = delete;
    StopDescriptor& operator=(const StopDescriptor&) = delete;

    int fd() const { return m_fd; }

private:
    struct Notify {
        int fd;
        // Runs on the thread that requests the stop, or inside the constructor. EFD_NONBLOCK keeps
        // the write from blocking there, and an eventfd takes eight bytes, hence uint64_t.
        void operator()() const {
            const uint64_t one = 1;
            // Only fails when the counter is full, which is readable already.
            [[maybe_unused]] const ssize_t wrote = ::write(fd, &one, sizeof one);
        }
    };
    int m_fd;
    std::optional<std::stop_callback<Notify>> m_callback;
};

class RunnerSpeakerDiarizationModel final : public LoadedSpeakerDiarizationModel {
public:
    RunnerSpeakerDiarizationModel(std::unique_ptr<SpeechRunnerProcess> process, SpeechRunnerBounds bounds)
        : m_process(std::move(process)), m_bounds(bounds) {}

    ~RunnerSpeakerDiarizationModel() override {
        // Read first, because the process object is gone by the time the line is logged.
        const pid_t pid = m_process->pid();
        m_process.reset();
        logLine(kDiarizationTag, u"unloaded engine=%1 pid=%2"_s.arg(kEngine).arg(pid));
    }

    bool isAlive() const override { return !m_process->hasEnded(); }

    SpeakerDiarizationAnswer diarize(qint64 sampleCount,
                                     const std::function<void(qint64 start, qint64 count, float* destination)>& read,
                                     std::optional<int> clusterCount, const std::function<void(double)>& progress,
                                     std::stop_token stop) override {
        // Refused before the runner hears of it, which stays as it was.
        if (sampleCount < 0 || sampleCount > std::numeric_limits<int32_t>::max())
            fail(Kind::transcriptionFailed, u"input_rejected"_s,
                 u"%1 samples are more than the runner takes at once"_s.arg(sampleCount));
        if (clusterCount && *clusterCount < 1)
            fail(Kind::transcriptionFailed, u"input_rejected"_s,
                 u"%1 speakers were asked for"_s.arg(*clusterCount));
        const StopDescriptor stopped(std::move(stop));
        if (stopped.fd() < 0)
            fail(Kind::transcriptionFailed, u"runner_call_failed"_s,
                 u"no descriptor for the stop (%1)"_s.arg(errnoName(errno)));
        const std::chrono::milliseconds bound = speechRunnerCallBound(m_bounds, sampleCount);
        // One deadline covers the request, the audio and the answer. Time spent in read and
        // progress counts against it, and progress frames do not extend it. Ten minutes of audio
        // under the default bounds get 5 + 10 * 20 = 205 minutes.
        const auto deadline = std::chrono::steady_clock::now() + bound;
        Outcome sent = m_process->send(SpeechRunnerFrameKind::diarize,
                                       speakerDiarizationRequestPayload({sampleCount, clusterCount}), deadline,
                                       stopped.fd());
        // One block at a time: the recording is never held whole here.
        std::vector<float> block(size_t(std::min(sampleCount, kSpeechRunnerAudioFrameSamples)));
        // A recording of two and a half blocks goes out as two full frames and a half one; an
        // empty recording sends no audio frame. The first send that is not answered ends the loop,
        // and the check after it throws.
        for (qint64 start = 0; sent == Outcome::answered && start < sampleCount;) {
            const qint64 count = std::min(sampleCount - start, kSpeechRunnerAudioFrameSamples);
            callGuarded([&] { read(start, count, block.data()); });
            // Audio frames carry little-endian floats. The block is converted in place, as read
            // fills it anew for each frame.
            qToLittleEndian<float>(block.data(), count, block.data());
            sent = m_process->send(SpeechRunnerFrameKind::audio,
                                   QByteArrayView(reinterpret_cast<const char*>(block.data()),
                                                  qsizetype(count * qint64(sizeof(float)))),
                                   deadline, stopped.fd());
            start += count;
        }
        if (sent != Outcome::answered)
            failOn(sent, bound);
        block = {};
        // A readable progress frame continues this loop, a result returns and a failure throws.
        // What breaks out of the switch, an unreadable payload or an unexpected kind, reaches the
        // kill below it.
        for (;;) {
            const SpeechRunnerProcess::Exchange answer = m_process->receive(deadline, stopped.fd());
            if (answer.outcome != Outcome::answered)
                failOn(answer.outcome, bound);
            switch (answer.header.kind) {
            case SpeechRunnerFrameKind::progress:
                if (const std::optional<double> fraction = progressFromPayload(answer.payload)) {
                    if (progress)
                        callGuarded([&] { progress(*fraction); });
                    continue;
                }
                break;
            case SpeechRunnerFrameKind::diarization:
                if (std::optional<SpeakerDiarizationAnswer> result = speakerDiarizationAnswerFromPayload(answer.payload))
                    return *std::move(result);
                break;
            case SpeechRunnerFrameKind::failed: {
                // A failure the runner reports itself is an answer in turn, so the process is not
                // killed and endsTheRunner is false for this kind.
                const SpeechRunnerFailedAnswer failed = speechRunnerFailedAnswer(answer.payload);
                fail(Kind::transcriptionFailed, failed.code, failed.detail);
            }
            default:
                break;
            }
            // Out of step with the runner: nothing it says can be trusted now.
            m_process->kill();
            fail(Kind::runnerDied, u"runner_answer_unreadable"_s, u"the runner answered out of turn"_s);
        }
    }

private:
    [[noreturn]] void fail(Kind kind, const QString& code, const QString& detail) {
        failSpeechRunnerCall(kind, code, detail, kStep, kEngine, speechRunnerFacts(*m_process));
    }

    // A stop is the one outcome that leaves as CancelledError instead of SpeechRunnerFailure. Both
    // callers test for answered first, so that case only completes the switch.
    [[noreturn]] void failOn(Outcome outcome, std::chrono::milliseconds bound) {
        switch (outcome) {
        case Outcome::stopped:
            logLine(kDiarizationTag, u"%1 cancelled engine=%2 %3"_s.arg(kStep, kEngine, speechRunnerFacts(*m_process)));
            throw CancelledError();
        case Outcome::timedOut:
            fail(Kind::timedOut, u"runner_timed_out"_s,
                 u"no answer within %1 ms; the runner was killed"_s.arg(bound.count()));
        case Outcome::answered:
        case Outcome::ended:
        case Outcome::unreadable:
            break;
        }
        fail(Kind::runnerDied, u"runner_died"_s, u"the runner ended during the diarization"_s);
    }

    // The caller's own reads and reports may throw in the middle of the
    // conversation; the runner cannot be followed after that.
    template <typename Call>
    void callGuarded(Call call) {
        try {
            call();
        } catch (...) {
            // Killed before the rethrow; the caller then gets its own exception unchanged, not a
            // SpeechRunnerFailure.
            m_process->kill();
            throw;
        }
    }

    std::unique_ptr<SpeechRunnerProcess> m_process;
    SpeechRunnerBounds m_bounds;
};

}  // namespace

LocalSpeakerDiarizationRunner::LocalSpeakerDiarizationRunner(QString runnerProgram, SpeechRunnerBounds bounds)
    : m_program(std::move(runnerProgram)), m_bounds(bounds) {}

std::unique_ptr<LoadedSpeakerDiarizationModel> LocalSpeakerDiarizationRunner::loadSpeakerDiarization(
    const SpeakerDiarizationLoadOptions& options) {
    // If starting or loading throws, no model is built and the SpeechRunnerFailure passes through.
    // The same bounds serve this load and each later run.
    return std::make_unique<RunnerSpeakerDiarizationModel>(
        startSpeechRunnerWithModel(m_program, m_bounds, SpeechRunnerFrameKind::loadSpeakerDiarization,
                                   speakerDiarizationOptionsPayload(options), kEngine),
        m_bounds);
}
