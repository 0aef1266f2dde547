// murmurscribe-speech-runner: loads one ONNX speech model (or the two
// speaker diarization models) in the library and transcribes (or diarizes)
// the audio the program sends, over the frames of
// SpeechRunnerProtocol.h on its stdin and stdout. The library may end this
// process (exit 255 on missing metadata) or crash it; the program sees that
// as the runner's end. What the library reports or throws is answered as a
// failure. The library's log goes to stderr, which the program never reads.

#include "core/Error.h"
#include "core/Redaction.h"
#include "runtimes/onnxspeech/OnnxSpeakerDiarization.h"
#include "runtimes/onnxspeech/OnnxSpeechError.h"
#include "runtimes/onnxspeech/OnnxSpeechRecognizer.h"
#include "runtimes/onnxspeech/client/SpeechRunnerProtocol.h"

#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <exception>
#include <limits>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Enough of a library message to tell its failure, in one log line.
constexpr qsizetype kMessageChars = 400;

// False at the end of the input (the program closed its side or is gone).
bool readFully(int fd, char* data, size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
    }
    return true;
}

bool writeFully(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        data += wrote;
        size -= size_t(wrote);
    }
    return true;
}

class Runner {
public:
    explicit Runner(int channel) : m_channel(channel) {}

    int serve() {
        for (;;) {
            QByteArray header(kSpeechRunnerFrameHeaderBytes, Qt::Uninitialized);
            if (!readFully(m_channel, header.data(), size_t(header.size())))
                return 0;
            const std::optional<SpeechRunnerFrameHeader> frame = speechRunnerFrameHeaderFromBytes(header);
            if (!frame)
                return kSpeechRunnerProtocolExit;
            QByteArray payload(qsizetype(frame->payloadBytes), Qt::Uninitialized);
            if (!readFully(m_channel, payload.data(), size_t(payload.size())))
                return 0;
            if (!answer(frame->kind, payload))
                return m_exit;
        }
    }

private:
    bool answer(SpeechRunnerFrameKind kind, const QByteArray& payload) {
        switch (kind) {
        case SpeechRunnerFrameKind::loadSenseVoice:
            return load(payload, [](const QByteArray& options) {
                const std::optional<SenseVoiceOnnxOptions> read = senseVoiceOptionsFromPayload(options);
                return read ? OnnxSpeechRecognizer::createSenseVoice(*read) : nullptr;
            });
        case SpeechRunnerFrameKind::loadQwen3Asr:
            return load(payload, [](const QByteArray& options) {
                const std::optional<Qwen3AsrOnnxOptions> read = qwen3AsrOptionsFromPayload(options);
                return read ? OnnxSpeechRecognizer::createQwen3Asr(*read) : nullptr;
            });
        case SpeechRunnerFrameKind::transcribe:
            return transcribe(payload);
        case SpeechRunnerFrameKind::loadSpeakerDiarization:
            return load(payload, m_diarization, [](const QByteArray& options) {
                const std::optional<SpeakerDiarizationLoadOptions> read = speakerDiarizationOptionsFromPayload(options);
                return read ? OnnxSpeakerDiarization::create(*read) : nullptr;
            });
        case SpeechRunnerFrameKind::diarize:
            return diarize(payload);
        case SpeechRunnerFrameKind::audio:
            return fail(u"protocol_error"_s, u"the runner was sent audio it did not ask for"_s);
        case SpeechRunnerFrameKind::loaded:
        case SpeechRunnerFrameKind::result:
        case SpeechRunnerFrameKind::failed:
        case SpeechRunnerFrameKind::progress:
        case SpeechRunnerFrameKind::diarization:
            break;
        }
        return fail(u"protocol_error"_s, u"the runner was sent an answer"_s);
    }

    template <typename Create>
    bool load(const QByteArray& options, Create create) {
        return load(options, m_recognizer, create);
    }

    template <typename Model, typename Create>
    bool load(const QByteArray& options, std::unique_ptr<Model>& into, Create create) {
        if (m_recognizer || m_diarization)
            return fail(u"protocol_error"_s, u"the runner holds a model already"_s);
        std::unique_ptr<Model> model;
        if (!guarded([&] { model = create(options); }))
            return m_channelOpen;
        if (!model)
            return fail(u"protocol_error"_s, u"the model's options could not be read"_s);
        into = std::move(model);
        return send(SpeechRunnerFrameKind::loaded, {});
    }

    // The request is answered at once when it is refused; otherwise its
    // audio frames follow, read straight into the one copy of the recording
    // the library is handed.
    bool diarize(const QByteArray& payload) {
        if (!m_diarization)
            return fail(u"protocol_error"_s, u"no speaker diarization is loaded"_s);
        const std::optional<SpeakerDiarizationRequest> request = speakerDiarizationRequestFromPayload(payload);
        if (!request)
            return fail(u"protocol_error"_s, u"the diarization request could not be read"_s);
        if (request->sampleCount > std::numeric_limits<int32_t>::max())
            return fail(u"input_rejected"_s,
                        u"%1 samples are more than the library takes in one diarization"_s.arg(request->sampleCount));
        std::vector<float> samples;
        if (!guarded([&] { samples.resize(size_t(request->sampleCount)); }))
            return m_channelOpen;
        if (!receiveAudio(samples))
            return false;
        if (samples.empty())
            return send(SpeechRunnerFrameKind::diarization, speakerDiarizationAnswerPayload({}));
        SpeakerDiarizationAnswer answer;
        int reported = -1;
        if (!guarded([&] {
                answer = m_diarization->diarize(samples, request->clusterCount, [&](double fraction) {
                    // A thousandth at most per frame, whatever the number of embeddings.
                    const int step = int(std::floor(fraction * 1000));
                    if (step == reported)
                        return;
                    reported = step;
                    // The program is gone or closed its side: no one waits for the rest.
                    if (!send(SpeechRunnerFrameKind::progress, progressPayload(fraction)))
                        ::_exit(0);
                });
            }))
            return m_channelOpen;
        return send(SpeechRunnerFrameKind::diarization, speakerDiarizationAnswerPayload(answer));
    }

    // False at the end of the input, or (with m_exit set) on a frame that is
    // not the recording's next audio: the stream cannot be followed then.
    bool receiveAudio(std::vector<float>& samples) {
        size_t filled = 0;
        while (filled < samples.size()) {
            QByteArray header(kSpeechRunnerFrameHeaderBytes, Qt::Uninitialized);
            if (!readFully(m_channel, header.data(), size_t(header.size())))
                return false;
            const std::optional<SpeechRunnerFrameHeader> frame = speechRunnerFrameHeaderFromBytes(header);
            if (!frame || frame->kind != SpeechRunnerFrameKind::audio || frame->payloadBytes % sizeof(float) != 0 ||
                frame->payloadBytes / sizeof(float) > samples.size() - filled) {
                m_exit = kSpeechRunnerProtocolExit;
                return false;
            }
            const size_t count = frame->payloadBytes / sizeof(float);
            if (!readFully(m_channel, reinterpret_cast<char*>(samples.data() + filled), frame->payloadBytes))
                return false;
            qFromLittleEndian<float>(samples.data() + filled, qsizetype(count), samples.data() + filled);
            filled += count;
        }
        return true;
    }

    bool transcribe(const QByteArray& payload) {
        if (!m_recognizer)
            return fail(u"protocol_error"_s, u"no model is loaded"_s);
        const std::optional<std::vector<float>> samples = samplesFromPayload(payload);
        if (!samples)
            return fail(u"protocol_error"_s, u"the audio is no whole number of samples"_s);
        OnnxSpeechResult result;
        if (!guarded([&] { result = m_recognizer->decode(*samples); }))
            return m_channelOpen;
        return send(SpeechRunnerFrameKind::result, speechResultPayload(result));
    }

    // Runs a call into the library; what it reports or throws is answered
    // as a failure (false then, and m_channelOpen says whether the answer
    // went out).
    template <typename Call>
    bool guarded(Call call) {
        try {
            call();
            return true;
        } catch (const OnnxSpeechError& error) {
            m_channelOpen = fail(error.code(), error.logDetail());
        } catch (const std::exception& error) {
            // ONNX Runtime's own exceptions come through the C functions;
            // their messages name the model's paths and run over several lines.
            const QString message = redactedPathsInText(QString::fromUtf8(error.what())).simplified();
            m_channelOpen = fail(u"library_exception"_s,
                                 u"the library threw %1: %2"_s.arg(dynamicTypeName(error), message.left(kMessageChars)));
        } catch (...) {
            m_channelOpen = fail(u"library_exception"_s, u"the library threw something that is no exception"_s);
        }
        return false;
    }

    bool fail(const QString& code, const QString& detail) {
        return send(SpeechRunnerFrameKind::failed, failedAnswerPayload({code, detail}));
    }

    bool send(SpeechRunnerFrameKind kind, const QByteArray& payload) {
        const QByteArray frame = speechRunnerFrameHeader(kind, quint32(payload.size())) + payload;
        return writeFully(m_channel, frame.constData(), size_t(frame.size()));
    }

    int m_channel;
    bool m_channelOpen = true;
    // The status the runner ends with when it stops serving.
    int m_exit = 0;
    std::unique_ptr<OnnxSpeechRecognizer> m_recognizer;
    std::unique_ptr<OnnxSpeakerDiarization> m_diarization;
};

}  // namespace

int main() {
    // Dies with the program even while the library is busy and not reading.
    // Were the program gone already, the first read ends the runner instead.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A crash in the library is the program's to report; no core file.
    const struct rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // The socket is kept on a descriptor of its own; whatever the library
    // prints on stdout joins its log on stderr instead of the frames.
    const int channel = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (channel < 0)
        return kSpeechRunnerProtocolExit;
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return kSpeechRunnerProtocolExit;
    ::close(nothing);
    return Runner(channel).serve();
}
