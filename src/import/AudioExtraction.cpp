/*
 * Extracts a video's audio on a pool thread and reports the outcome through an operation object
 * that can be cancelled meanwhile. extractAudio clears old partial files and queues the work;
 * prepare reuses a usable output or probes the video, and exportAudio writes a partial file and
 * renames it into place. Both return a result instead of calling back, and finish alone publishes
 * it. The operation's mutex guards the state shared by the worker and cancelling threads, while
 * stop requests, file removal and the completion happen outside it.
 */
#include "import/AudioExtraction.h"

#include "core/FileOps.h"
#include "core/FileURLBytes.h"
#include "core/Log.h"
#include "core/PosixError.h"
#include "core/StoredJson.h"
#include "import/VideoError.h"
#include "platform/media/AudioFileWriter.h"
#include "platform/media/VideoMedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThreadPool>

#include <cerrno>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using VideoUtils::AudioExtractionOperation;

namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// The result of unlink is dropped on purpose: the file is often not there at all, and a leftover
// must not replace the actual outcome.
void removeQuietly(FileOps& files, const QString& path) {
    files.unlink(encoded(path).constData());
}

AudioExtractionResult failure(std::exception_ptr error) {
    return AudioExtractionResult{std::nullopt, std::move(error)};
}

template <typename E>
AudioExtractionResult failure(E error) {
    return failure(std::make_exception_ptr(std::move(error)));
}

AudioExtractionResult cancelled() {
    return failure(VideoUtils::VideoError(VideoUtils::VideoError::Kind::cancelled));
}

// Everything the worker needs, held by value or shared pointer, except for the service objects,
// which are references and must outlive the work. Copies of a std::stop_source share one stop
// state, so a request through any copy reaches the worker's token.
struct Preparation {
    std::shared_ptr<AudioExtractionOperation> operation;
    AudioExtractionServices services;
    QUrl video;
    QString outputPath;
    std::stop_source task;
};

// The export into a fresh partial file, then the move into place.
AudioExtractionResult exportAudio(const Preparation& work) {
    AudioExtractionOperation& operation = *work.operation;
    FileOps& files = work.services.files;
    const QString extension = QFileInfo(work.video.path()).suffix();
    const QFileInfo output(work.outputPath);
    // For output "extracted_audio_ID.m4a" this gives "extracted_audio_ID.partial-UUID.m4a" in the
    // same folder. The part before the UUID has to match the prefix in
    // removeStalePartialExtractions, or leftovers would never be swept up. Staying in one folder
    // lets a plain rename finish the job.
    const QString partial = output.absoluteDir().filePath(output.completeBaseName() + u".partial-"_s +
                                                          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                                          u".m4a"_s);
    removeQuietly(files, partial);
    // Recorded before anything is written, so that finish can delete the partial file whichever
    // way the export fails.
    operation.setTemporaryPath(partial);
    if (!operation.startExport(work.task))
        return cancelled();
    const std::stop_token stop = work.task.get_token();
    try {
        work.services.media.exportAudio(fileSystemPathOf(work.video), partial, work.services.writers, stop);
    } catch (const AudioFileWriteError& error) {
        // A requested stop is checked before the error is classified, because stopping can itself
        // make the writer fail, and that should be reported as cancelled.
        if (stop.stop_requested())
            return cancelled();
        // The encoder refusing the track's rate or channels is a format that
        // cannot be written as M4A; a file failure is the file system's.
        if (error.kind() == AudioFileWriteError::Kind::encoder)
            return failure(VideoUtils::VideoError::unsupportedFormat(extension));
        return failure(std::current_exception());
    } catch (...) {
        if (stop.stop_requested() || operation.isCancellationRequested())
            return cancelled();
        return failure(VideoUtils::mapMediaError(std::current_exception(), work.video));
    }
    struct stat info {};
    // An export that returned normally is not taken as proof of a file: a missing or empty one
    // counts as a failed extraction, and other stat errors are passed on with their errno.
    if (files.stat(encoded(partial).constData(), &info) != 0) {
        if (errno == ENOENT)
            return failure(VideoUtils::VideoError(VideoUtils::VideoError::Kind::extractionFailed));
        return failure(PosixError(errno, u"stat", partial));
    }
    if (info.st_size <= 0)
        return failure(VideoUtils::VideoError(VideoUtils::VideoError::Kind::extractionFailed));
    // The old output has to go first, since the rename that follows is the variant that does not
    // replace an existing file.
    removeQuietly(files, work.outputPath);
    if (files.renameNoReplace(encoded(partial).constData(), encoded(work.outputPath).constData()) != 0)
        return failure(PosixError(errno, u"rename", work.outputPath));
    logLine(u"✅ Audio extracted: "_s + output.fileName());
    return AudioExtractionResult{QUrl::fromLocalFile(work.outputPath), nullptr};
}

AudioExtractionResult prepare(const Preparation& work) {
    AudioExtractionOperation& operation = *work.operation;
    // The check is optional: an empty std::function tests false, and the audio is then extracted
    // anew.
    if (work.services.isUsableAudioFile && work.services.isUsableAudioFile(work.outputPath))
        return AudioExtractionResult{QUrl::fromLocalFile(work.outputPath), nullptr};
    // What is there was not accepted as usable, so it is removed before the video is even probed.
    removeQuietly(work.services.files, work.outputPath);
    const std::stop_token stop = work.task.get_token();
    VideoStreamFacts facts;
    try {
        // The name's own bytes: a name that is no UTF-8 opens too.
        facts = work.services.media.probe(fileSystemPathOf(work.video), stop);
    } catch (...) {
        if (stop.stop_requested() || operation.isCancellationRequested())
            return cancelled();
        return failure(VideoUtils::mapMediaError(std::current_exception(), work.video));
    }
    // The probe may return normally although a stop came in while it ran, so cancellation is
    // tested again before the facts are judged.
    if (stop.stop_requested() || operation.isCancellationRequested())
        return cancelled();
    if (facts.audioTrackCount < 1)
        return failure(VideoUtils::VideoError(VideoUtils::VideoError::Kind::noAudioTrack));
    return exportAudio(work);
}

} // namespace

AudioExtractionOperation::AudioExtractionOperation(Completion completion) : m_completion(std::move(completion)) {}

void AudioExtractionOperation::setOutputPath(const QString& path) {
    std::lock_guard lock(m_lock);
    m_outputPath = path;
}

// The worker is started before this is called, so it may already have finished; the source is then
// not stored, only stopped. The request is made after the lock is released because stop callbacks
// run inside request_stop and could need the same lock.
void AudioExtractionOperation::setPreparationTask(std::stop_source task) {
    bool stopNow = false;
    {
        std::lock_guard lock(m_lock);
        if (m_completed) {
            stopNow = true;
        } else {
            m_preparationTask = task;
            stopNow = m_cancellationRequested;
        }
    }
    if (stopNow)
        task.request_stop();
}

bool AudioExtractionOperation::isCancellationRequested() const {
    std::lock_guard lock(m_lock);
    return m_cancellationRequested;
}

void AudioExtractionOperation::setTemporaryPath(const QString& path) {
    std::lock_guard lock(m_lock);
    m_temporaryPath = path;
}

bool AudioExtractionOperation::startExport(std::stop_source exportStop) {
    // Under the lock, so that a cancel either comes first and the export never
    // starts, or comes after and finds the export to stop.
    std::lock_guard lock(m_lock);
    if (m_completed || m_cancellationRequested)
        return false;
    m_exportSession = std::move(exportStop);
    m_exportStarted = true;
    return true;
}

void AudioExtractionOperation::finish(AudioExtractionResult result, FileOps& files) {
    Completion completion;
    QString temporary;
    {
        std::lock_guard lock(m_lock);
        // The first caller to set m_completed wins; a later result returns here without touching
        // files or the completion.
        if (m_completed)
            return;
        m_completed = true;
        temporary = m_temporaryPath;
        m_preparationTask.reset();
        m_exportSession.reset();
        completion = std::move(m_completion);
        m_completion = nullptr;
    }
    // After a success the partial file has been renamed, so there is nothing left to delete.
    if (!result.audioFile && !temporary.isEmpty())
        removeQuietly(files, temporary);
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || !completion)
        return;
    // Queued even when finish runs on the GUI thread, as it does if extractAudio is called there
    // and the folder lookup throws. The caller thus gets its operation back before the completion
    // runs.
    QMetaObject::invokeMethod(
        application,
        [completion = std::move(completion), result = std::move(result)]() mutable { completion(std::move(result)); },
        Qt::QueuedConnection);
}

void AudioExtractionOperation::cancel() {
    std::optional<std::stop_source> task;
    std::optional<std::stop_source> exportSession;
    {
        std::lock_guard lock(m_lock);
        if (m_completed)
            return;
        m_cancellationRequested = true;
        // The sources are copied under the lock and stopped outside it. Once the export has
        // started both refer to the same stop state, and the second request has no effect.
        task = m_preparationTask;
        if (m_exportStarted)
            exportSession = m_exportSession;
    }
    if (task)
        task->request_stop();
    if (exportSession)
        exportSession->request_stop();
}

namespace VideoUtils {

QString extractedAudioFileName(const QUuid& noteID) {
    return u"extracted_audio_"_s + StoredJson::uuidText(noteID) + u".m4a"_s;
}

void removeStalePartialExtractions(const QUuid& noteID, const QString& folder, FileOps& files) {
    const QString prefix = u"extracted_audio_"_s + StoredJson::uuidText(noteID) + u".partial-"_s;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : entries) {
        if (name.startsWith(prefix))
            removeQuietly(files, QDir(folder).filePath(name));
    }
}

std::shared_ptr<AudioExtractionOperation> extractAudio(const AudioExtractionServices& services, const QUrl& video,
                                                       const QUuid& noteID,
                                                       AudioExtractionOperation::Completion completion) {
    auto operation = std::make_shared<AudioExtractionOperation>(std::move(completion));
    QString folder;
    try {
        folder = services.importedAudioFolder();
    } catch (...) {
        // No work has been queued yet, so the error takes the ordinary route through finish and
        // the caller still receives an operation.
        operation->finish(failure(std::current_exception()), services.files);
        return operation;
    }
    const QString outputPath = QDir(folder).filePath(extractedAudioFileName(noteID));
    operation->setOutputPath(outputPath);
    removeStalePartialExtractions(noteID, folder, services.files);
    logLine(u"Extracting audio from: "_s + video.fileName());

    auto work = std::make_shared<Preparation>(Preparation{operation, services, video, outputPath, std::stop_source()});
    // The lambda shares ownership of the work and, through it, of the operation, so dropping the
    // returned pointer does not end the extraction.
    QThreadPool::globalInstance()->start([work] {
        AudioExtractionResult result;
        try {
            result = prepare(*work);
        } catch (...) {
            // An exception must not leave the pool's function, and without a result finish would
            // not run and the caller would wait forever.
            result = failure(std::current_exception());
        }
        work->operation->finish(std::move(result), work->services.files);
    });
    operation->setPreparationTask(work->task);
    return operation;
}

} // namespace VideoUtils
