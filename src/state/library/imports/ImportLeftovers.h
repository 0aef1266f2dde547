#pragma once

#include "state/library/LibraryContext.h"

#include <QString>
#include <QtGlobal>
#include <QCoro/QCoroFwd>

#include <memory>
#include <optional>

class AudioFileProbe;
class Message;
class SerialExecutor;

// The app-wide state's handling of what imports leave in the Imported audio
// folder: the start-up and reload clean-ups, the user's clean-up from the
// storage page, the re-attachment of a video's preserved extraction and the
// failed-import alert. GUI thread; the clean-ups do their file work on a
// serial queue of their own, one after the other in the order they were
// asked for.
class ImportLeftovers {
public:
    // Extracted audio is probed by the media file probe.
    explicit ImportLeftovers(LibraryContext context);
    ImportLeftovers(LibraryContext context, const AudioFileProbe& probe);
    ~ImportLeftovers();

    // Start-up and reload: every orphaned derivative, whatever its age, of
    // the note list as it is at the call; a file written after the call is
    // left alone. The bytes freed.
    QCoro::Task<qint64> cleanupOrphanedVideoExtractionFiles();
    // Start-up and reload; nothing while an import runs. `now` in seconds
    // since 1970. The bytes freed.
    QCoro::Task<qint64> cleanupStaleImportResidue(double now);
    // The storage page's clean-up: derivatives and residue older than a day;
    // nothing while an import runs or the index is not loaded.
    QCoro::Task<qint64> cleanupTemporaryImportFiles();
    // Clean-ups asked for whose file work has not ended.
    int cleanupsInFlight() const { return *m_inFlight; }
    // Gives a video note without audio its preserved extracted audio and
    // thumbnail back; true when the audio was attached. Saving is the
    // caller's task.
    bool adoptPreservedVideoExtraction(Message& note);
    void showVideoImportFailedAlert(const QString& informativeText);

private:
    bool anyImportActive() const;
    // The Imported folder the clean-ups may touch: only one inside the
    // library folder; none without a library.
    std::optional<QString> importedFolderToClean() const;

    LibraryContext m_context;
    const AudioFileProbe& m_probe;
    std::shared_ptr<int> m_inFlight = std::make_shared<int>(0);
    std::unique_ptr<SerialExecutor> m_files;
};
