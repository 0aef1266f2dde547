#pragma once

#include "core/Clock.h"
#include "state/library/LibraryContext.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <QCoro/QCoroFwd>

#include <memory>

class LibraryRecycleBin;
class Message;
class PermanentDeletion;

// The two housekeeping jobs of the library: the automatic deletion of old
// notes into the Recycle Bin (with the bin's expiry), once at start-up and
// then every 24 hours, and the removal of oversized audio files, which keeps
// the notes. GUI thread only.
class LibraryHousekeeping {
public:
    // One audio file the oversized clean-up removes.
    struct CleanupCandidate {
        std::shared_ptr<Message> message;
        // The owned file, links resolved.
        QString audioURL;
        qint64 fileSize = 0;
        bool operator==(const CleanupCandidate&) const = default;
    };

    LibraryHousekeeping(LibraryContext context, LibraryRecycleBin& recycleBin, PermanentDeletion& deletion);
    ~LibraryHousekeeping();
    LibraryHousekeeping(const LibraryHousekeeping&) = delete;
    LibraryHousekeeping& operator=(const LibraryHousekeeping&) = delete;

    // One run on the next turn of the event loop, then one every 24 hours
    // for as long as the state exists.
    void scheduleAutoDelete();
    QCoro::Task<void> runAutoDelete();
    // The freed bytes; 0 when the clean-up is off or nothing was deleted.
    qint64 cleanupOversizedAudioFiles(qint64 limitMB);

private:
    void startAutoDeleteRun();
    // The candidates whose file no other note (nor a set-aside row of the
    // index) refers to, so no note is ever left pointing at a deleted file.
    QList<CleanupCandidate> withoutSharedFiles(const QList<CleanupCandidate>& candidates) const;

    LibraryContext m_context;
    LibraryRecycleBin& m_recycleBin;
    PermanentDeletion& m_deletion;
    // Runs in flight check it after each suspension: they may outlive us.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
    std::unique_ptr<TimerSource::Timer> m_firstRun;
    std::unique_ptr<TimerSource::Timer> m_dailyRun;
};
