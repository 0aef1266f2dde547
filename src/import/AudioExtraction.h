#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

class AudioFileWriters;
class FileOps;
class VideoMedia;

// What an extraction works with. The objects outlive every operation.
struct AudioExtractionServices {
    VideoMedia& media;
    AudioFileWriters& writers;
    FileOps& files;
    // The library's folder of imported audio, made when missing. Throws the
    // storage's error. Called on the caller's thread.
    std::function<QString()> importedAudioFolder;
    // Whether the file at the path is already usable audio (the track
    // inspection of the meeting store). Called on the extraction's thread.
    std::function<bool(const QString&)> isUsableAudioFile;
};

// The extracted file, or why there is none: a VideoUtils::VideoError for
// media failures and cancellation, the file system's or the storage's own
// error where that is the cause.
struct AudioExtractionResult {
    std::optional<QUrl> audioFile;
    std::exception_ptr error;
};

namespace VideoUtils {

// One running extraction of a video's audio, as extractAudio
// starts it. Whatever happens, its completion is called exactly once, on the
// GUI thread, never inside a call of the caller. cancel may be called from
// any thread, at any time, any number of times.
class AudioExtractionOperation {
public:
    using Completion = std::function<void(AudioExtractionResult)>;

    // Asks the work to stop; it then ends as cancelled, unless its result was
    // already reached (a reused file, or an export that had completed).
    void cancel();

    explicit AudioExtractionOperation(Completion completion);

    // The steps of the work, used by extractAudio and its thread.
    void setOutputPath(const QString& path);
    // Hands over the preparation's stop source; stops it at once when the
    // operation was cancelled or had finished meanwhile.
    void setPreparationTask(std::stop_source task);
    bool isCancellationRequested() const;
    void setTemporaryPath(const QString& path);
    // Marks the export started unless the operation was cancelled or finished.
    bool startExport(std::stop_source exportStop);
    // Decides the result once; later results are dropped. After a failure
    // removes the partial file. Schedules the completion on the GUI thread.
    void finish(AudioExtractionResult result, FileOps& files);

private:
    mutable std::mutex m_lock;
    Completion m_completion;
    std::optional<std::stop_source> m_preparationTask;
    std::optional<std::stop_source> m_exportSession;
    QString m_outputPath;
    QString m_temporaryPath;
    bool m_cancellationRequested = false;
    bool m_completed = false;
    bool m_exportStarted = false;
};

// "extracted_audio_" + the note id in upper case + ".m4a".
QString extractedAudioFileName(const QUuid& noteID);
// Removes every entry of `folder` whose name begins with "extracted_audio_" +
// the id + ".partial-", ignoring failures; other notes' files stay.
void removeStalePartialExtractions(const QUuid& noteID, const QString& folder, FileOps& files);

// Extracts the audio of `video` into the imported-audio folder as the note's
// extracted audio file: the first audio track, all channels at its rate, as
// AAC in M4A, written to a partial file of its own and moved into place only
// when complete and not empty. An existing usable file is reused without
// reading the video. Returns at once; the work runs on the thread pool.
std::shared_ptr<AudioExtractionOperation> extractAudio(const AudioExtractionServices& services, const QUrl& video,
                                                       const QUuid& noteID,
                                                       AudioExtractionOperation::Completion completion);

} // namespace VideoUtils
