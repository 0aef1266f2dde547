#pragma once

#include "library/record/MessageSourceType.h"
#include "library/record/MessageAudioReferences.h"
#include "state/library/LibraryContext.h"
#include "state/library/unindexed/UnindexedRecordingCandidate.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <stop_token>
#include <utility>

class AudioFileProbe;
class FileOps;

// The filename keys (last path component, lower-cased) of the paths.
QSet<QString> lowercasedFilenameSet(const QList<QString>& paths);

// Turns recording files that no note points to back into notes: a snapshot
// of what the library knows on the GUI thread, the folder scan and audio
// probe on the thread pool, the commit back on the GUI thread. Nothing is
// ever deleted or moved; the only write is the probe's repair of a WAV
// header, and only on files nothing references and no recorder can still be
// writing.
class UnindexedRecordingRecovery final : public QObject {
    Q_OBJECT

public:
    // A file modified this recently may still be written by a recorder.
    static constexpr double kSettleSeconds = 10.0;

    struct ScanInput {
        QList<QString> referencedPaths;
        // The notes' stored audio references, resolved by the scan (which
        // asks the file system, too slow for the GUI thread in a large
        // library) into referenced paths.
        QList<QString> referencedAudioURLStrings;
        LegacyMediaLocations locations;
        QList<QString> pendingDeletionPaths;
        QList<std::pair<MessageSourceType, QString>> folders;
        // Seconds since 1970.
        double now = 0;
    };

    UnindexedRecordingRecovery(LibraryContext context, const AudioFileProbe& probe, QObject* parent = nullptr);
    ~UnindexedRecordingRecovery() override;

    // Starts a scan unless a recording runs, a scan is in flight or no
    // library folder is available. GUI thread.
    void recoverUnindexedRecordings();
    // Drops the running scan's result; what it had found is found again by
    // the next scan. Every recorder calls this before it starts. GUI thread.
    void cancelUnindexedRecovery();

    // Reads only its arguments and the file system; an empty list when
    // `stop` was requested. Any thread.
    static QList<UnindexedRecordingCandidate> scanUnindexedRecordings(const ScanInput& input, FileOps& ops,
                                                                      const AudioFileProbe& probe,
                                                                      std::stop_token stop);
    // Adds the candidates that nothing references by now as notes, unless
    // `generation` is no longer the current one. GUI thread.
    void commitUnindexedRecordings(const QList<UnindexedRecordingCandidate>& candidates, quint64 generation);

private:
    bool recordingRuns() const;

    LibraryContext m_context;
    const AudioFileProbe& m_probe;
    std::unique_ptr<std::stop_source> m_scanStop;
};
