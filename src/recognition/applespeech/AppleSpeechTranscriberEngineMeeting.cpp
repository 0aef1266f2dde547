// The meeting operations of the engine: chunk files and per-track streams.

#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"

#include "core/FileOps.h"
#include "core/ThreadPoolTask.h"
#include "platform/media/AudioFileWriter.h"
#include "platform/os/OsFeatures.h"
#include "platform/tempdir/TemporaryFolders.h"
#include "recognition/applespeech/AppleSpeechMeetingLiveInputStatus.h"
#include "recognition/applespeech/AppleSpeechResultAssembly.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"

#include <QFile>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

using Error_ = AppleSpeechTranscriptionError;
namespace Assembly = AppleSpeechResultAssembly;

namespace {

// The path is empty when the chunk's folder could not be obtained, before a file name was made.
// The result of unlink is ignored, so a file that was never created does not hide the real error.
void removeQuietly(FileOps& files, const QString& path) {
    if (!path.isEmpty())
        files.unlink(QFile::encodeName(path).constData());
}

} // namespace

// The chunk goes to the user's private temporary folder (never a fixed name
// in the shared one, where another user could read it or plant a link), as a
// new file of this user's alone.
QCoro::Task<AppleSpeechTranscriptionResult> AppleSpeechTranscriberEngine::transcribeMeetingChunk(
    std::vector<float> samples, double sampleRate, QString localeIdentifier, QUuid generation, std::stop_token stop) {
    // The bounds keep the later lround and int conversion meaningful: 16000.4 becomes 16000, while
    // 0.4, which would round to 0, is refused, as are NaN and infinity.
    const bool usableRate = std::isfinite(sampleRate) && sampleRate >= 1 && sampleRate <= 768'000;
    if (samples.empty() || !usableRate || samples.size() >= std::size_t(std::numeric_limits<quint32>::max()))
        throw Error_::audioOpenFailed(Error_::kInvalidMeetingChunk.toString());

    QString path;
    std::exception_ptr writeError;
    try {
        const QString folder = m_services.temporaryFolders.folder(kMeetingChunkFolder.toString());
        // Set before the writer runs, so that a partly written file can be found and removed when
        // writing fails.
        path = folder + u"/chunk-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".wav"_s;
        AudioFileWriters* writers = &m_services.audioFileWriters;
        const AudioFileSpec spec{AudioFileFormat::wavFloat32, int(std::lround(sampleRate)), 1};
        // The samples are moved into the task, which spares a copy of a long chunk; the vector
        // must not be read after this.
        auto writing = runOnThreadPool([writers, path, spec, samples = std::move(samples)] {
            std::unique_ptr<AudioFileWriter> writer = writers->create(path, spec);
            writer->write(samples);
            // The file is finished inside the task, so transcribeFile opens it only once it is
            // complete.
            writer->finish();
        });
        co_await std::move(writing);
    } catch (...) {
        writeError = std::current_exception();
    }
    if (writeError) {
        removeQuietly(m_services.files, path);
        throw Error_::audioOpenFailed(Error_::describe(writeError));
    }
    // Tested after the write, so an unusable chunk or a write error is reported first, and the
    // file already exists and must be removed.
    if (!m_services.os.systemSpeechAnalyzerAvailable()) {
        removeQuietly(m_services.files, path);
        throw Error_::unsupportedOS();
    }

    AppleSpeechTranscriptionResult result;
    std::exception_ptr failure;
    try {
        // A chunk takes the engine like any file run, so it stops an active file run or dictation
        // session. It asks for no interim results and passes no callbacks.
        result = co_await transcribeFile(path, localeIdentifier, generation, false, {}, {}, stop);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached on success and failure alike, because the error was stored instead of leaving the
    // function.
    removeQuietly(m_services.files, path);
    if (failure) {
        // Rethrown only to tell the types apart: an engine error, such as a stale session, leaves
        // unchanged, and anything else is wrapped.
        try {
            std::rethrow_exception(failure);
        } catch (const AppleSpeechTranscriptionError&) {
            throw;
        } catch (...) {
            throw Error_::audioOpenFailed(Error_::describe(failure));
        }
    }
    co_return result;
}

QCoro::Task<AppleSpeechTranscriberEngine::SampleHandler> AppleSpeechTranscriberEngine::startMeetingStream(
    QString localeIdentifier, QUuid generation, UpdateCallback onUpdate) {
    if (!m_services.os.systemSpeechAnalyzerAvailable())
        throw Error_::unsupportedOS();
    // Starting again under the same generation replaces the stream. The pointer is copied before
    // remove invalidates the iterator, and the entry goes before the wait so that nobody finds a
    // session that is being cancelled.
    if (const auto existing = m_meetingLiveSessions.constFind(generation); existing != m_meetingLiveSessions.cend()) {
        std::shared_ptr<AppleSpeechLiveSession> replaced = *existing;
        m_meetingLiveSessions.remove(generation);
        co_await replaced->cancel();
    }
    m_meetingInputStatus.clearFailure(generation);
    // The callback holds the status object's address instead of the engine's, so a failure report
    // depends on that object alone.
    AppleSpeechMeetingLiveInputStatus* status = &m_meetingInputStatus;
    auto onInputFailure = [status, generation](const QString& code, qint64 heardSamples) {
        status->recordFailure(code, generation, heardSamples);
    };
    const AppleSpeechLiveSession::Services services{m_services.locales, m_services.analyzers};
    // A cancel that comes while the session is set up must still stop it:
    // stored, it would run on with nothing left to stop it.
    auto cancelled = std::make_shared<bool>(false);
    m_startingMeetingStreams.insert(generation, cancelled);
    std::shared_ptr<AppleSpeechLiveSession> session;
    std::exception_ptr setUpError;
    try {
        session = co_await AppleSpeechLiveSession::make(services, localeIdentifier, std::move(onUpdate), onInputFailure);
    } catch (...) {
        setUpError = std::current_exception();
    }
    // Removes this set-up's own flag only; another set-up under the same generation keeps its
    // flag. After a cancel the entry is already gone and this does nothing.
    m_startingMeetingStreams.remove(generation, cancelled);
    if (setUpError)
        std::rethrow_exception(setUpError);
    // The shared pointer keeps the flag readable after cancelMeetingStream has removed its entry.
    if (*cancelled) {
        co_await session->cancel();
        throw Error_::staleSession();
    }
    m_meetingLiveSessions.insert(generation, session);
    co_return session->sampleHandler();
}

QCoro::Task<AppleSpeechTranscriptionResult> AppleSpeechTranscriberEngine::finishMeetingStream(QUuid generation) {
    if (!m_services.os.systemSpeechAnalyzerAvailable())
        throw Error_::unsupportedOS();
    const auto found = m_meetingLiveSessions.constFind(generation);
    // Also the way a finish ends that follows a cancel or an earlier finish: the entry is gone, so
    // the stream is stale.
    if (found == m_meetingLiveSessions.cend()) {
        m_meetingInputStatus.clearFailure(generation);
        throw Error_::staleSession();
    }
    // The entry stays in the hash while finish waits, so meetingStreamInputTaken still answers and
    // a cancel still finds the session.
    std::shared_ptr<AppleSpeechLiveSession> session = *found;

    AppleSpeechLiveSession::Finished finished;
    std::exception_ptr failure;
    try {
        // A track whose input fell behind has gone on by windows from where
        // the analyser's audio ends (the pipeline learnt of it through the
        // live input status); what the analyser took before is still its
        // text, so the stream finishes with it.
        finished = co_await session->finish(true);
    } catch (...) {
        failure = std::current_exception();
    }
    // Compares the session and not just the key: after a cancel the value is null, and after a
    // restart under the same generation it is another session. Either way this text is no longer
    // wanted.
    if (!failure && m_meetingLiveSessions.value(generation) != session) {
        co_await session->cancel();
        m_meetingInputStatus.clearFailure(generation);
        throw Error_::staleSession();
    }
    // Errors from the range check join those from finish, so one path below cancels the session
    // and clears its state.
    if (!failure) {
        try {
            Assembly::sortSegments(finished.segments);
            Assembly::validateFinalRanges(finished.segments);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        co_await session->cancel();
        // Tested after the wait, since a stream restarted under this generation meanwhile must
        // keep its entry.
        if (m_meetingLiveSessions.value(generation) == session)
            m_meetingLiveSessions.remove(generation);
        m_meetingInputStatus.clearFailure(generation);
        throw Error_::mapped(failure);
    }
    // Nothing has waited since the comparison above, so the entry is still this session's.
    m_meetingLiveSessions.remove(generation);
    // A silent track is normal in a meeting: no segments is an empty result.
    AppleSpeechTranscriptionResult result = Assembly::assembledResult(finished.segments, finished.resolvedLocaleIdentifier);
    m_meetingInputStatus.clearFailure(generation);
    co_return result;
}

std::optional<qint64> AppleSpeechTranscriberEngine::meetingStreamInputTaken(const QUuid& generation) const {
    // A stream still being set up has only its flag in m_startingMeetingStreams, so it gives none
    // here.
    const std::shared_ptr<AppleSpeechLiveSession> session = m_meetingLiveSessions.value(generation);
    if (!session)
        return std::nullopt;
    return qint64(session->inputTaken());
}

QCoro::Task<> AppleSpeechTranscriberEngine::cancelMeetingStream(QUuid generation) {
    m_meetingInputStatus.clearFailure(generation);
    if (!m_services.os.systemSpeechAnalyzerAvailable())
        co_return;
    // A session still being made cannot be cancelled from here. Its flag is set instead, and
    // startMeetingStream cancels the session itself once it has it.
    for (const std::shared_ptr<bool>& starting : m_startingMeetingStreams.values(generation))
        *starting = true;
    m_startingMeetingStreams.remove(generation);
    const auto found = m_meetingLiveSessions.constFind(generation);
    if (found == m_meetingLiveSessions.cend())
        co_return;
    std::shared_ptr<AppleSpeechLiveSession> session = *found;
    // Removed before the wait, so a finish running at the same time finds its session gone and
    // ends as stale, and a second cancel has nothing to do.
    m_meetingLiveSessions.remove(generation);
    co_await session->cancel();
}
