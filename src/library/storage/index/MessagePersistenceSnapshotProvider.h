#pragma once

#include "library/record/MessagePersistenceSnapshot.h"
#include "library/storage/index/MessagePersistenceRequest.h"

#include <QList>

#include <optional>
#include <vector>

#include <cstdint>
#include <functional>
#include <memory>

class Message;
class MessageIndexDiagnostics;
class MessageIndexRowBuffers;
class MessageIndexRowFiles;
class SettingsStore;

// The snapshot cache of the note index: a save takes each unchanged note's
// snapshot from the note's own cache slot, and checks a random sample of
// them against freshly built ones; the first disagreement switches the cache
// off for the rest of the launch. GUI thread, like the notes.
//
// A note's slot is emptied by every assignment to one of its stored fields,
// so a filled slot is the note as it is; the blocking saves of a flush and of
// the quit, which ask for fresh snapshots, take them from the slots as well
// and only check a larger sample. Building and comparing a snapshot of every
// note took those saves seconds with a few hundred thousand notes.
//
// Once a note's row has been encoded, its slot keeps that row (its place in
// the index file the store holds, or a slice of the last index encoded)
// instead of the snapshot: a save copies the row of an unchanged note, and a
// sampled row is checked by encoding a fresh snapshot and comparing the
// bytes (read from the file for a row that lies only there).
class MessagePersistenceSnapshotProvider {
public:
    using Snapshot = std::shared_ptr<const MessagePersistenceSnapshot>;
    // A uniform draw from [0, bound).
    using RandomIndex = std::function<qsizetype(qsizetype bound)>;

    static constexpr qsizetype defaultVerifierSampleSize = 32;
    // A save that asks for fresh snapshots checks this many times the sample.
    static constexpr qsizetype freshSampleFactor = 32;

    // A negative sample size counts as 0. Without a random source the
    // process's generator draws.
    MessagePersistenceSnapshotProvider(bool disabledByUser, qsizetype verifierSampleSize,
                                       MessageIndexDiagnostics* diagnostics, RandomIndex randomIndex = {});

    // Reads "persistenceSnapshotCacheDisabled" now (later changes count from
    // the next launch) and reports the cache state.
    static std::unique_ptr<MessagePersistenceSnapshotProvider> create(const SettingsStore& settings,
                                                                      MessageIndexDiagnostics& diagnostics);

    // One snapshot per note, in order. `freshSnapshots` checks a sample
    // `freshSampleFactor` times as large.
    QList<Snapshot> snapshots(const QList<std::shared_ptr<Message>>& notes, bool freshSnapshots);
    // The rows of a save: the kept row of each unchanged note whose buffer
    // `buffers` still holds (or, for a row kept only in a file, whose file
    // `files` holds), a snapshot for every other note. Without buffers,
    // snapshots only.
    MessageIndexRowSources rows(const QList<std::shared_ptr<Message>>& notes, bool freshSnapshots,
                                const MessageIndexRowBuffers* buffers, const MessageIndexRowFiles* files = nullptr);
    // The rows of a save over the rows of the last request handled: the
    // notes unchanged since, at either end of the list, as spans of the
    // base; every other note as `rows` takes it. None when the base cannot
    // serve (the cache is off, or its check disagreed: every row is then to
    // be taken afresh).
    struct RowsOverBase {
        MessageIndexRowSources own;
        // Where each of `own`'s rows goes in the list.
        std::vector<qsizetype> ownAt;
        std::vector<MessageIndexBaseSpan> spans;
    };
    std::optional<RowsOverBase> rowsOverBase(const MessageIndexRowBase& base,
                                             const QList<std::shared_ptr<Message>>& notes,
                                             const MessageIndexRowBuffers* buffers,
                                             const MessageIndexRowFiles* files = nullptr);
    // Makes a legacy failed or no-speech text explicit on the note, then
    // builds its snapshot and keeps it in the slot unless the note changed
    // meanwhile.
    Snapshot fill(Message& note);
    void disableAfterMismatch(std::uint64_t mismatches, const QList<std::shared_ptr<Message>>& notes);

    bool isCacheOn() const { return !m_disabledByUser && !m_disabledAfterMismatch; }
    bool disabledByUser() const { return m_disabledByUser; }
    bool disabledAfterMismatch() const { return m_disabledAfterMismatch; }
    std::uint64_t mismatchCount() const { return m_mismatchCount; }
    std::uint64_t verifiedRowCount() const { return m_verifiedRowCount; }
    qsizetype lastCachedRows() const { return m_lastCachedRows; }
    qsizetype verifierSampleSize() const { return m_verifierSampleSize; }

private:
    // The number of the sampled rows (a note's index and the row taken for
    // it) that disagree with the note's fresh snapshot. A row that lies only
    // in a file is read from the one of `files` it names; one that cannot be
    // read (the file changed since) is left out of the check.
    std::uint64_t verifySample(const QList<std::shared_ptr<Message>>& notes,
                               const std::vector<std::pair<qsizetype, const MessageIndexRowSource*>>& sample,
                               std::initializer_list<const HeldIndexFiles*> files);
    // `sampleSize` drawn from `hits` (every hit once when there are fewer).
    QList<qsizetype> drawSample(const QList<qsizetype>& hits, qsizetype sampleSize);
    QList<Snapshot> freshSnapshotsOf(const QList<std::shared_ptr<Message>>& notes) const;
    MessageIndexRowSources freshRowsOf(const QList<std::shared_ptr<Message>>& notes) const;
    // The note's kept row while `held` holds its buffer or file, else its
    // cached snapshot, else a snapshot built now; `cached` tells the first two.
    class HeldBuffers;
    MessageIndexRowSource sourceOf(Message& note, HeldBuffers& held, bool& cached);

    const bool m_disabledByUser;
    bool m_disabledAfterMismatch = false;
    std::uint64_t m_mismatchCount = 0;
    std::uint64_t m_verifiedRowCount = 0;
    qsizetype m_lastCachedRows = 0;
    const qsizetype m_verifierSampleSize;
    MessageIndexDiagnostics* const m_diagnostics;
    RandomIndex m_randomIndex;
};
