/*
 * Gives a save its index rows, taking each from what the note's slot keeps where possible and
 * building a snapshot otherwise. Control runs from rows() or rowsOverBase() through sourceOf(),
 * which asks HeldBuffers whether a kept row can still be had and falls back to fill(); a drawn
 * sample then goes through verifySample(). One disagreement leads to disableAfterMismatch(), after
 * which isCacheOn() is false and rows() builds a new snapshot for each note. The two entry points
 * share the cached-row count, the mismatch totals and the off switch. A caller of rowsOverBase()
 * that gets nothing back can still call rows().
 */
#include "library/storage/index/MessagePersistenceSnapshotProvider.h"

#include "core/Log.h"
#include "library/record/Message.h"
#include "library/record/MessagePersistenceSlot.h"
#include "library/record/MessageRow.h"
#include "library/record/MessageStatus.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/index/IndexWriteSettings.h"
#include "library/storage/index/MessageIndexRowBuffers.h"
#include "library/storage/index/MessageIndexRowFiles.h"
#include "library/storage/index/MessageSnapshotEncoder.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <utility>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace {

// Works from the note itself and does not consult its slot, so the result can stand as the
// reference a cached row is checked against. Storing it in the slot is left to fill().
MessagePersistenceSnapshotProvider::Snapshot buildSnapshot(Message& note) {
    return std::make_shared<const MessagePersistenceSnapshot>(makePersistenceSnapshot(note));
}

} // namespace

// The diagnostics pointer may be null and is not owned; where one is given, it has to outlive the
// provider.
MessagePersistenceSnapshotProvider::MessagePersistenceSnapshotProvider(bool disabledByUser,
                                                                       qsizetype verifierSampleSize,
                                                                       MessageIndexDiagnostics* diagnostics,
                                                                       RandomIndex randomIndex)
    : m_disabledByUser(disabledByUser), m_verifierSampleSize(std::max<qsizetype>(verifierSampleSize, 0)),
      m_diagnostics(diagnostics), m_randomIndex(std::move(randomIndex)) {
    // Calling an empty std::function throws, so an unset source is replaced here and the drawing
    // code need not test for it.
    if (!m_randomIndex)
        m_randomIndex = [](qsizetype bound) {
            // The bound must be at least 1. Both callers keep to this: they draw only when the
            // sample is smaller than the set it is drawn from, so an empty set never gets here.
            return static_cast<qsizetype>(QRandomGenerator::global()->bounded(static_cast<quint64>(bound)));
        };
}

std::unique_ptr<MessagePersistenceSnapshotProvider>
MessagePersistenceSnapshotProvider::create(const SettingsStore& settings, MessageIndexDiagnostics& diagnostics) {
    const bool disabled = IndexWriteSettings::persistenceSnapshotCacheDisabled.read(settings);
    // No random source is passed, so the constructor installs the process's generator.
    auto provider = std::make_unique<MessagePersistenceSnapshotProvider>(disabled, defaultVerifierSampleSize,
                                                                         &diagnostics);
    diagnostics.setSnapshotCacheState(disabled ? u"off_by_user"_s : u"on"_s);
    if (disabled)
        logLine(u"MessagePersistence", u"event=snapshot-cache disabled_by=user_default");
    return provider;
}

// Returns the snapshot it built even if the slot does not keep it, so the save can go on in either
// case.
MessagePersistenceSnapshotProvider::Snapshot MessagePersistenceSnapshotProvider::fill(Message& note) {
    if (const std::optional<TranscriptionState> legacy = legacyInferredTranscriptionState(note)) {
        note.setTranscriptionFailureDetail(legacy->failureDetail);
        note.setTranscriptionStatus(legacy->status);
        note.setTranscriptionStatusIsAuthoritative(true);
    }
    // Read after the setters above and before the build. An assignment to a stored field moves the
    // generation, so a value read earlier would already be out of date and the new snapshot would
    // not be kept.
    const quint64 generation = note.persistenceSnapshotGeneration();
    Snapshot snapshot = buildSnapshot(note);
    note.storePersistenceSnapshot(snapshot, generation);
    return snapshot;
}

// Does not go through fill(): nothing is stored in the slots, and the legacy transcription state
// is not written to the notes first.
QList<MessagePersistenceSnapshotProvider::Snapshot>
MessagePersistenceSnapshotProvider::freshSnapshotsOf(const QList<std::shared_ptr<Message>>& notes) const {
    QList<Snapshot> result;
    result.reserve(notes.size());
    for (const std::shared_ptr<Message>& note : notes)
        result.append(buildSnapshot(*note));
    return result;
}

QList<MessagePersistenceSnapshotProvider::Snapshot>
MessagePersistenceSnapshotProvider::snapshots(const QList<std::shared_ptr<Message>>& notes, bool freshSnapshots) {
    // The null buffers make HeldBuffers refuse each kept row, so every source carries a snapshot.
    // With buffers given, a source could be a row with no snapshot to move out below.
    MessageIndexRowSources sources = rows(notes, freshSnapshots, nullptr);
    QList<Snapshot> result;
    result.reserve(sources.rows.size());
    for (MessageIndexRowSource& source : sources.rows)
        result.append(std::move(source.snapshot));
    return result;
}

// The buffers and files a save's rows lie in, asked of the store once per
// number: the rows of one save nearly always lie in one or two of them.
class MessagePersistenceSnapshotProvider::HeldBuffers {
public:
    // Keeps references to the lists inside `taken`, so that object must outlive this one. Whatever
    // is found is appended there, and the returned sources thus hold the buffers and files their
    // rows refer to.
    HeldBuffers(const MessageIndexRowBuffers* buffers, const MessageIndexRowFiles* files, MessageIndexRowSources& taken)
        : m_buffers(buffers), m_files(files), m_taken(taken.buffers), m_takenFiles(taken.files) {}

    // True means that the row can be used and that its buffer or file is now in the taken lists. A
    // number's first answer, yes or no, stands for the whole save, so rows of one buffer are not
    // treated differently.
    bool holds(const MessageIndexRowRef& row) {
        // Without buffers, rows that lie in files are refused too, even when files were given.
        if (!m_buffers)
            return false;
        // A row without bytes can only come from a file, and only if it was given a place there;
        // an empty slot's row fails both tests.
        if (!row.hasBytes())
            return row.isPlaced() && holdsFile(row.file);
        if (m_held.contains(row.buffer))
            return true;
        if (m_gone.contains(row.buffer))
            return false;
        std::optional<QByteArray> found = m_buffers->find(row.buffer);
        if (!found) {
            m_gone.append(row.buffer);
            return false;
        }
        m_held.append(row.buffer);
        m_taken.append({row.buffer, std::move(*found)});
        return true;
    }

private:
    // A file found changed since the store wrote it cannot give its rows.
    bool holdsFile(quint64 number) {
        if (!m_files)
            return false;
        if (m_heldFiles.contains(number))
            return true;
        if (m_goneFiles.contains(number))
            return false;
        std::shared_ptr<const HeldIndexFile> file = m_files->find(number);
        // A missing file and a changed one are treated alike: the number is remembered as gone,
        // and its notes fall back to a cached or new snapshot.
        if (!file || !file->intact()) {
            m_goneFiles.append(number);
            return false;
        }
        m_heldFiles.append(number);
        m_takenFiles.append(std::move(file));
        return true;
    }

    const MessageIndexRowBuffers* m_buffers;
    const MessageIndexRowFiles* m_files;
    QList<MessageIndexRowBuffers::Numbered>& m_taken;
    HeldIndexFiles& m_takenFiles;
    // Buffer numbers and file numbers are remembered in separate lists, so a buffer and a file
    // with the same number are not confused.
    QList<quint64> m_held;
    QList<quint64> m_gone;
    QList<quint64> m_heldFiles;
    QList<quint64> m_goneFiles;
};

// Tries the sources from cheapest to dearest: a kept row needs no encoding, a cached snapshot
// needs encoding only, and fill() has to build the snapshot as well.
MessageIndexRowSource MessagePersistenceSnapshotProvider::sourceOf(Message& note, HeldBuffers& held, bool& cached) {
    Snapshot snapshot;
    MessageIndexRowRef row;
    note.persistenceSlot()->read(snapshot, row);
    cached = true;
    // A kept row lacks its two texts, so they are passed from the note and written back in when
    // the row is encoded.
    if (held.holds(row))
        return MessageIndexRowSource::of(row, note.text(), note.rawText());
    if (snapshot)
        return MessageIndexRowSource::of(std::move(snapshot));
    // A snapshot built just now is not a cache hit, and checking it against another new one would
    // tell nothing, so the caller leaves it out of the sample.
    cached = false;
    return MessageIndexRowSource::of(fill(note));
}

// The buffer and file lists stay empty, because a source made from a snapshot refers to neither.
MessageIndexRowSources MessagePersistenceSnapshotProvider::freshRowsOf(const QList<std::shared_ptr<Message>>& notes) const {
    MessageIndexRowSources fresh;
    for (Snapshot& snapshot : freshSnapshotsOf(notes))
        fresh.rows.append(MessageIndexRowSource::of(std::move(snapshot)));
    return fresh;
}

MessageIndexRowSources MessagePersistenceSnapshotProvider::rows(const QList<std::shared_ptr<Message>>& notes,
                                                                bool freshSnapshots,
                                                                const MessageIndexRowBuffers* buffers,
                                                                const MessageIndexRowFiles* files) {
    // Reset before the early return, so a save made with the cache off reports 0 cached rows
    // rather than the previous save's count.
    m_lastCachedRows = 0;
    if (!isCacheOn())
        return freshRowsOf(notes);

    MessageIndexRowSources sources;
    sources.rows.reserve(notes.size());
    QList<qsizetype> hits;
    HeldBuffers held(buffers, files, sources);
    for (qsizetype i = 0; i < notes.size(); ++i) {
        bool cached = false;
        // One source is appended per note, so row i belongs to note i; the hits and the sample use
        // the same index for both.
        sources.rows.append(sourceOf(*notes[i], held, cached));
        if (cached)
            hits.append(i);
    }
    m_lastCachedRows = hits.size();

    // With the default size of 32, an ordinary save checks up to 32 rows and one that asks for
    // fresh snapshots up to 32 * 32 = 1024.
    const qsizetype sampleSize = freshSnapshots ? m_verifierSampleSize * freshSampleFactor : m_verifierSampleSize;
    const QList<qsizetype> drawn = drawSample(hits, sampleSize);
    // Holds pointers into sources.rows, so no row may be added or removed until the check is done.
    std::vector<std::pair<qsizetype, const MessageIndexRowSource*>> sample;
    sample.reserve(static_cast<std::size_t>(drawn.size()));
    for (const qsizetype index : drawn)
        sample.emplace_back(index, &sources.rows[index]);
    // One disagreement discards all the rows gathered, not just the sampled ones that differ,
    // since the unsampled hits can no longer be relied on.
    if (const std::uint64_t disagreements = verifySample(notes, sample, {&sources.files}); disagreements > 0) {
        disableAfterMismatch(disagreements, notes);
        return freshRowsOf(notes);
    }
    return sources;
}

std::optional<MessagePersistenceSnapshotProvider::RowsOverBase>
MessagePersistenceSnapshotProvider::rowsOverBase(const MessageIndexRowBase& base,
                                                 const QList<std::shared_ptr<Message>>& notes,
                                                 const MessageIndexRowBuffers* buffers,
                                                 const MessageIndexRowFiles* files) {
    m_lastCachedRows = 0;
    // The slots are indexed by base row below, so a base without exactly one slot per row cannot
    // be used.
    if (!isCacheOn() || base.slots.size() != static_cast<std::size_t>(base.size()))
        return std::nullopt;
    // The notes the change left in place at either end, told by their slots
    // (each note has its own, and the base keeps its slots alive, so a new
    // note never passes for an old one); only they are taken from the base,
    // and each only while its stored fields are as the base took them.
    const qsizetype count = notes.size();
    const qsizetype baseCount = base.size();
    const auto sameNote = [&](qsizetype at, qsizetype baseAt) {
        return notes[at]->persistenceSlot().get() == base.slots[static_cast<std::size_t>(baseAt)].first.get();
    };
    // Example: the base has A B C D and the list is now A B X C D. The head stops at 2, where X
    // meets C, and the tail then matches D and C, also 2. X alone is left between them.
    qsizetype head = 0;
    while (head < count && head < baseCount && sameNote(head, head))
        ++head;
    qsizetype tail = 0;
    // Both limits leave out what the head already took, so no note and no base row is matched
    // twice. For an unchanged list the head takes everything and the tail stays 0.
    while (tail < count - head && tail < baseCount - head && sameNote(count - 1 - tail, baseCount - 1 - tail))
        ++tail;

    RowsOverBase result;
    HeldBuffers held(buffers, files, result.own);
    qsizetype taken = 0;
    qsizetype ownHits = 0;
    const auto take = [&](qsizetype at, std::optional<qsizetype> baseAt) {
        Message& note = *notes[at];
        // The same slot only shows that it is the same note. If the generation has moved, a stored
        // field was assigned since, and the note becomes one of the request's own rows.
        if (baseAt && note.persistenceSnapshotGeneration() == base.slots[static_cast<std::size_t>(*baseAt)].second) {
            // A span grows only if the row follows on in both lists. With B removed from A B C,
            // row 1 comes from base row 2: next in the list but not in the base, so a second span
            // starts.
            if (!result.spans.empty() && result.spans.back().at + result.spans.back().length == at &&
                result.spans.back().baseAt + result.spans.back().length == *baseAt)
                ++result.spans.back().length;
            else
                result.spans.push_back({at, *baseAt, 1});
            ++taken;
            return;
        }
        bool cached = false;
        result.own.rows.append(sourceOf(note, held, cached));
        // Stays parallel to own.rows: the n-th entry is the list position of the n-th own row.
        result.ownAt.push_back(at);
        if (cached)
            ++ownHits;
    };
    for (qsizetype at = 0; at < count; ++at) {
        if (at < head)
            take(at, at);
        else if (at >= count - tail)
            take(at, at - count + baseCount);
        else
            take(at, std::nullopt);
    }
    // Rows taken from the base count as cached, together with the own rows that came from a slot.
    m_lastCachedRows = taken + ownHits;

    // The sample of the cache's check is drawn from the rows the base gave.
    std::vector<std::pair<qsizetype, const MessageIndexRowSource*>> sample;
    std::vector<MessageIndexRowSource> sampled;
    if (taken > 0 && m_verifierSampleSize > 0) {
        const qsizetype size = std::min(m_verifierSampleSize, taken);
        sample.reserve(static_cast<std::size_t>(size));
        // The sample points into this vector, so the reservation is required: a reallocation
        // during the loop would leave the earlier pointers dangling. Each pass adds at most one
        // element.
        sampled.reserve(static_cast<std::size_t>(size));
        for (qsizetype n = 0; n < size; ++n) {
            // When the sample covers all the taken rows, each is checked once in order; otherwise
            // the draws are independent and may repeat a row.
            qsizetype k = size == taken ? n : m_randomIndex(taken);
            // Finds the k-th taken row by walking the spans. In the example above the spans are
            // list 0 from base 0 and list 3 from base 2, each of length 2; k = 3 passes the first,
            // becomes 1, and gives base row 3 and note 4.
            for (const MessageIndexBaseSpan& span : result.spans) {
                if (k < span.length) {
                    sampled.push_back(base.source(span.baseAt + k));
                    sample.emplace_back(span.at + k, &sampled.back());
                    break;
                }
                k -= span.length;
            }
        }
    }
    // The sampled rows are the base's, so a row that lies only in a file is looked up in the
    // base's files, not in those gathered for the own rows.
    if (const std::uint64_t disagreements = verifySample(notes, sample, {&base.files}); disagreements > 0) {
        disableAfterMismatch(disagreements, notes);
        return std::nullopt;
    }
    return result;
}

// Draws with replacement, so a row can appear twice and is then checked and counted twice. A
// sample size of 0 gives an empty list.
QList<qsizetype> MessagePersistenceSnapshotProvider::drawSample(const QList<qsizetype>& hits, qsizetype sampleSize) {
    if (sampleSize >= hits.size())
        return hits;
    QList<qsizetype> drawn;
    drawn.reserve(sampleSize);
    for (qsizetype n = 0; n < sampleSize; ++n)
        drawn.append(hits[m_randomIndex(hits.size())]);
    return drawn;
}

std::uint64_t MessagePersistenceSnapshotProvider::verifySample(
    const QList<std::shared_ptr<Message>>& notes,
    const std::vector<std::pair<qsizetype, const MessageIndexRowSource*>>& sample,
    std::initializer_list<const HeldIndexFiles*> files) {
    if (sample.empty())
        return 0;
    // Reads from the first list that has the row's file number; if none has it, the result is
    // empty and the row is skipped.
    const auto inFile = [&files](const MessageIndexRowSource& taken) -> std::optional<QByteArray> {
        for (const HeldIndexFiles* list : files)
            if (const std::shared_ptr<const HeldIndexFile> file = heldFileNumbered(*list, taken.file))
                return file->read(taken.fileAt, taken.fileLength);
        return std::nullopt;
    };
    std::uint64_t disagreements = 0;
    std::uint64_t verified = 0;
    for (const auto& [index, taken] : sample) {
        const MessagePersistenceSnapshot fresh = makePersistenceSnapshot(*notes[index]);
        if (taken->snapshot) {
            ++verified;
            // Two snapshots are compared field values to field values, with no encoding; only kept
            // rows need the byte comparison below.
            if (!(fresh == *taken->snapshot))
                ++disagreements;
            continue;
        }
        // A file changed since says nothing of the cache: the save that
        // finds it so takes those notes afresh.
        const std::optional<QByteArray> kept =
            taken->liesOnlyInFile() ? inFile(*taken) : std::optional(MessageSnapshotEncoder::wholeRow(*taken));
        if (!kept)
            continue;
        // Counted only once the bytes are at hand, so skipped rows do not inflate the total of
        // verified rows.
        ++verified;
        const MessageSnapshotEncoder::Encoded row = MessageSnapshotEncoder::encodeRow(fresh);
        const QByteArray* bytes = std::get_if<QByteArray>(&row);
        // A note whose new snapshot cannot be encoded, for instance because a number is not
        // finite, has no bytes to match the kept row and counts as a disagreement.
        if (!bytes || *bytes != *kept)
            ++disagreements;
    }
    m_verifiedRowCount += verified;
    return disagreements;
}

// Nothing in this class sets the flag back, so the cache stays off for the provider's lifetime.
// The callers must drop the rows they gathered, since this only clears the slots of the notes
// passed in.
void MessagePersistenceSnapshotProvider::disableAfterMismatch(std::uint64_t mismatches,
                                                              const QList<std::shared_ptr<Message>>& notes) {
    m_disabledAfterMismatch = true;
    m_lastCachedRows = 0;
    m_mismatchCount += mismatches;
    // Only the note moves its generation; emptying the slot at the current
    // generation is enough, since no slot is read or filled from now on.
    for (const std::shared_ptr<Message>& note : notes)
        note->persistenceSlot()->clear();
    // The diagnostics get this call's count alone, while the log line gives both that and the
    // running total.
    if (m_diagnostics)
        m_diagnostics->addSnapshotCacheMismatches(mismatches);
    logLine(u"MessagePersistence", u"event=snapshot-cache-mismatch rows=%1 total=%2 next=fresh-snapshots-this-launch"_s
                                       .arg(mismatches)
                                       .arg(m_mismatchCount));
}
