/*
 * Prepares the clean-ups of the Imported folder and re-attaches a video note's preserved
 * extraction. Each clean-up checks its conditions and copies what it needs from the state before
 * it first suspends, then passes a self-contained job to the one serial queue and awaits the freed
 * bytes. The jobs never touch a note, so the list may change while they wait or run. Re-attachment
 * is different: it runs at once on the caller's thread and changes the note it is given.
 */
#include "state/library/imports/ImportLeftovers.h"

#include "core/StoredJson.h"
#include "state/VirevidState.h"
#include "core/Clock.h"
#include "core/FileOps.h"
#include "core/FreedHeap.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "state/library/LibraryMediaReferences.h"
#include "state/library/imports/ImportLeftoverFiles.h"
#include "state/library/imports/ImportRecoveryTexts.h"
#include "core/SerialExecutor.h"
#include "library/media/MeetingTrackInspection.h"
#include "library/media/MediaFileProbe.h"
#include "library/storage/TranscriptStorage.h"
#include "platform/dialogs/DialogService.h"
#include "state/library/LibraryState.h"
#include "state/import/MediaImportState.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QCoro/QCoroTask>

#include <sys/stat.h>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

const AudioFileProbe& trackProbe() { return MediaFileProbe::shared(); }

// Counts the clean-up while its job is queued or runs; the count outlives
// the clean-ups' owner, whose queue may still hand back a result.
QCoro::Task<qint64> runCounted(SerialExecutor& files, std::shared_ptr<int> inFlight, std::function<qint64()> job) {
    // Raised before the first suspension, so a job that still waits in the queue is already
    // counted.
    ++*inFlight;
    // The destructor lowers the count on every way out, an exception from the job included.
    struct Uncount {
        std::shared_ptr<int> count;
        ~Uncount() { --*count; }
    } uncount{inFlight};
    co_return co_await files.run(std::move(job));
}

} // namespace

ImportLeftovers::ImportLeftovers(LibraryContext context) : ImportLeftovers(context, trackProbe()) {}

// The probe is kept by reference and must outlive this object.
ImportLeftovers::ImportLeftovers(LibraryContext context, const AudioFileProbe& probe)
    : m_context(context), m_probe(probe),
      m_files(std::make_unique<SerialExecutor>(u"com.murmurscribe.import-leftovers"_s)) {}

// Defined here because the header only declares SerialExecutor, and the unique_ptr needs the
// complete type to delete it.
ImportLeftovers::~ImportLeftovers() = default;

// An entry in one of the three sets is enough. Files of running work can carry the names the
// residue sweep looks for, so the clean-ups that include that sweep stand back.
bool ImportLeftovers::anyImportActive() const {
    const VirevidState& state = m_context.state;
    return !state.mediaImport().activeAudioImportIDs.isEmpty() || !state.activeVideoImportIDs().isEmpty() ||
           !state.mediaImport().activeVideoAudioRecoveryIDs.isEmpty();
}

std::optional<QString> ImportLeftovers::importedFolderToClean() const {
    const TranscriptStorage& storage = m_context.storage;
    if (!storage.baseDirectoryURL())
        return std::nullopt;
    return storage.libraryStorageDirectory(MessageSourceType::imported);
}

QCoro::Task<qint64> ImportLeftovers::cleanupOrphanedVideoExtractionFiles() {
    TranscriptStorage& storage = m_context.storage;
    const std::optional<QString> imported = importedFolderToClean();
    if (!imported)
        co_return 0;
    // The job gets copies only: the note list may change while it runs, so
    // what appears after this moment (an import that starts) is not judged.
    NoteMediaSources sources = collectNoteMediaSources(m_context.state.messages(), storage);
    // Serves as the sweep's cutoff: with 1000.0 here, a thumbnail written at 1000.2 stays although
    // its note is not in the copied list. This is why running imports need no check.
    const double collectedAt = m_context.clock.nowSeconds();
    // The job keeps this bare pointer, so the storage's environment must live until the job has
    // ended.
    FileOps* ops = &storage.environment().fileOps;
    auto job = [folder = *imported, sources = std::move(sources), collectedAt, ops,
                home = storage.environment().homePath]() mutable -> qint64 {
        // The exchange moves the sources out of the job, so they are gone when this statement
        // ends. Left in the capture, they would still hold their memory when the freed heap is
        // given back.
        const qint64 freed = sweepOrphanedVideoDerivatives(folder, resolveReferencedMedia(std::exchange(sources, {})),
                                                           collectedAt, *ops, home);
        // Every note's paths, a few tens of megabytes in a large library.
        giveBackFreedHeap();
        return freed;
    };
    const qint64 freed = co_await runCounted(*m_files, m_inFlight, std::move(job));
    co_return freed;
}

QCoro::Task<qint64> ImportLeftovers::cleanupStaleImportResidue(double now) {
    // Checked at the call, not when the job runs. An import that starts in between is protected by
    // the age limit, as its new files are not a day old.
    if (anyImportActive())
        co_return 0;
    TranscriptStorage& storage = m_context.storage;
    const std::optional<QString> imported = importedFolderToClean();
    if (!imported)
        co_return 0;
    FileOps* ops = &storage.environment().fileOps;
    auto job = [folder = *imported, now, ops, home = storage.environment().homePath]() -> qint64 {
        return removeStaleImportResidue(folder, now, *ops, home);
    };
    const qint64 freed = co_await runCounted(*m_files, m_inFlight, std::move(job));
    co_return freed;
}

QCoro::Task<qint64> ImportLeftovers::cleanupTemporaryImportFiles() {
    TranscriptStorage& storage = m_context.storage;
    // A list from an index that is not loaded, or failed to load, may lack notes, and their
    // derivatives would then look orphaned and be deleted.
    if (!m_context.state.library().hasLoadedMessageIndex || storage.requiresIndexReloadAfterUnavailableLoad() ||
        storage.didFailToLoadMessageIndex() || anyImportActive())
        co_return 0;
    const std::optional<QString> imported = importedFolderToClean();
    if (!imported)
        co_return 0;

    // The job gets copies only: the note list may change while it runs.
    NoteMediaSources sources = collectNoteMediaSources(m_context.state.messages(), storage);
    const double now = m_context.clock.nowSeconds();
    FileOps* ops = &storage.environment().fileOps;
    auto job = [folder = *imported, sources = std::move(sources), now, ops,
                home = storage.environment().homePath]() mutable -> qint64 {
        // Both sweeps reckon from the same `now`, so a file is judged by the same one-day limit
        // whichever of them finds it.
        const qint64 derivatives = sweepOrphanedVideoDerivatives(
            folder, resolveReferencedMedia(std::exchange(sources, {})), now - kStaleImportResidueAgeSeconds, *ops, home);
        giveBackFreedHeap();
        return derivatives + removeStaleImportResidue(folder, now, *ops, home);
    };
    const qint64 freed = co_await runCounted(*m_files, m_inFlight, std::move(job));
    co_return freed;
}

// Every check comes before the first setter, so a false result leaves the note untouched.
bool ImportLeftovers::adoptPreservedVideoExtraction(Message& note) {
    // A note that has audio keeps it, which also makes repeated calls harmless to a note already
    // repaired.
    if (audioFileURL(note))
        return false;
    TranscriptStorage& storage = m_context.storage;
    // Re-attaching changes no file, so it works wherever the folder lies.
    const std::optional<QString> imported = storage.storageDirectory(MessageSourceType::imported);
    if (!imported)
        return false;
    FileOps& ops = storage.environment().fileOps;

    // The name follows from the note's id alone, so no folder listing is needed.
    const QString audio = *imported + u"/extracted_audio_"_s + StoredJson::uuidText(note.id()) + u".m4a"_s;
    // Only the library's own media is attached (the folder can be the
    // Documents fallback, or a link that leads elsewhere).
    if (!storage.ownedMediaURL(audio, MessageSourceType::imported))
        return false;
    // The file must yield track information before it is attached; its mere existence is not
    // enough.
    const std::optional<MeetingTrackInfo> track = inspectMeetingTrackFile(audio, true, ops, m_probe);
    if (!track)
        return false;

    const QString thumbnail = *imported + u"/video_thumbnail_"_s + StoredJson::uuidText(note.id()) + u".jpg"_s;
    struct stat info {};
    // The thumbnail is optional and does not decide the result. As lstat is used, a symbolic link
    // does not count as one.
    const bool hasThumbnail = ops.lstat(QFile::encodeName(thumbnail).constData(), &info) == 0 && S_ISREG(info.st_mode);

    setAudioFileURL(note, QUrl::fromLocalFile(audio), false, m_context.clock);
    // Without a thumbnail file the stored name is cleared, so the note does not point at a picture
    // that is not there.
    note.setVideoThumbnailFilename(hasThumbnail ? std::optional<QString>(QFileInfo(thumbnail).fileName())
                                                : std::nullopt);
    // The inspection has already found the duration, so it is stored along with the audio.
    note.setCachedAudioDuration(track->duration);
    return true;
}

void ImportLeftovers::showVideoImportFailedAlert(const QString& informativeText) {
    AlertSpec alert;
    alert.title = kVideoImportFailedTitle.text();
    alert.message = informativeText;
    alert.buttons = {kImportRecoveryOk.text()};
    alert.style = AlertSpec::Style::warning;
    // There is a single button, so the answer carries no information and is ignored.
    m_context.storage.environment().dialogs.showAlert(alert, [](int) {});
}
