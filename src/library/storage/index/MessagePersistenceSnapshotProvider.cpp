#include "library/storage/index/MessagePersistenceSnapshotProvider.h"

#include "core/Log.h"
#include "library/record/Message.h"
#include "library/record/MessagePersistenceSlot.h"
#include "library/record/MessageRow.h"
#include "library/status/MessageStatus.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/index/IndexWriteSettings.h"
#include "library/storage/index/MessageIndexRowBuffers.h"
#include "library/storage/index/MessageSnapshotEncoder.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <utility>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace {

MessagePersistenceSnapshotProvider::Snapshot buildSnapshot(Message& note) {
    return std::make_shared<const MessagePersistenceSnapshot>(makePersistenceSnapshot(note));
}

} // namespace

MessagePersistenceSnapshotProvider::MessagePersistenceSnapshotProvider(bool disabledByUser,
                                                                       qsizetype verifierSampleSize,
                                                                       MessageIndexDiagnostics* diagnostics,
                                                                       RandomIndex randomIndex)
    : m_disabledByUser(disabledByUser), m_verifierSampleSize(std::max<qsizetype>(verifierSampleSize, 0)),
      m_diagnostics(diagnostics), m_randomIndex(std::move(randomIndex)) {
    if (!m_randomIndex)
        m_randomIndex = [](qsizetype bound) {
            return static_cast<qsizetype>(QRandomGenerator::global()->bounded(static_cast<quint64>(bound)));
        };
}

std::unique_ptr<MessagePersistenceSnapshotProvider>
MessagePersistenceSnapshotProvider::create(const SettingsStore& settings, MessageIndexDiagnostics& diagnostics) {
    const bool disabled = IndexWriteSettings::persistenceSnapshotCacheDisabled.read(settings);
    auto provider = std::make_unique<MessagePersistenceSnapshotProvider>(disabled, defaultVerifierSampleSize,
                                                                         &diagnostics);
    diagnostics.setSnapshotCacheState(disabled ? u"off_by_user"_s : u"on"_s);
    if (disabled)
        logLine(u"MessagePersistence", u"event=snapshot-cache disabled_by=user_default");
    return provider;
}

MessagePersistenceSnapshotProvider::Snapshot MessagePersistenceSnapshotProvider::fill(Message& note) {
    if (const std::optional<TranscriptionState> legacy = legacyInferredTranscriptionState(note)) {
        note.setTranscriptionFailureDetail(legacy->failureDetail);
        note.setTranscriptionStatus(legacy->status);
        note.setTranscriptionStatusIsAuthoritative(true);
    }
    const quint64 generation = note.persistenceSnapshotGeneration();
    Snapshot snapshot = buildSnapshot(note);
    note.storePersistenceSnapshot(snapshot, generation);
    return snapshot;
}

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
    MessageIndexRowSources sources = rows(notes, freshSnapshots, nullptr);
    QList<Snapshot> result;
    result.reserve(sources.rows.size());
    for (MessageIndexRowSource& source : sources.rows)
        result.append(std::move(source.snapshot));
    return result;
}

MessageIndexRowSources MessagePersistenceSnapshotProvider::rows(const QList<std::shared_ptr<Message>>& notes,
                                                                bool freshSnapshots,
                                                                const MessageIndexRowBuffers* buffers) {
    m_lastCachedRows = 0;
    MessageIndexRowSources sources;
    if (!isCacheOn()) {
        for (Snapshot& snapshot : freshSnapshotsOf(notes))
            sources.rows.append(MessageIndexRowSource::of(std::move(snapshot)));
        return sources;
    }

    sources.rows.reserve(notes.size());
    QList<qsizetype> hits;
    // The rows of one save nearly always lie in one buffer; a number the
    // store no longer holds is asked for once.
    QList<quint64> heldNumbers;
    QList<quint64> goneNumbers;
    const auto rowHeld = [&](const MessageIndexRowRef& row) {
        if (!buffers || row.isEmpty())
            return false;
        if (heldNumbers.contains(row.buffer))
            return true;
        if (goneNumbers.contains(row.buffer))
            return false;
        std::optional<QByteArray> found = buffers->find(row.buffer);
        if (!found) {
            goneNumbers.append(row.buffer);
            return false;
        }
        heldNumbers.append(row.buffer);
        sources.buffers.append({row.buffer, std::move(*found)});
        return true;
    };
    for (qsizetype i = 0; i < notes.size(); ++i) {
        Snapshot cached;
        MessageIndexRowRef row;
        notes[i]->persistenceSlot()->read(cached, row);
        if (rowHeld(row)) {
            hits.append(i);
            sources.rows.append(MessageIndexRowSource::of(row, notes[i]->text(), notes[i]->rawText()));
        } else if (cached) {
            hits.append(i);
            sources.rows.append(MessageIndexRowSource::of(std::move(cached)));
        } else {
            sources.rows.append(MessageIndexRowSource::of(fill(*notes[i])));
        }
    }
    m_lastCachedRows = hits.size();

    const qsizetype sampleSize = freshSnapshots ? m_verifierSampleSize * freshSampleFactor : m_verifierSampleSize;
    if (const std::uint64_t disagreements = verifySample(notes, sources.rows, hits, sampleSize); disagreements > 0) {
        disableAfterMismatch(disagreements, notes);
        MessageIndexRowSources fresh;
        for (Snapshot& snapshot : freshSnapshotsOf(notes))
            fresh.rows.append(MessageIndexRowSource::of(std::move(snapshot)));
        return fresh;
    }
    return sources;
}

QList<qsizetype> MessagePersistenceSnapshotProvider::drawSample(const QList<qsizetype>& hits, qsizetype sampleSize) {
    if (sampleSize >= hits.size())
        return hits;
    QList<qsizetype> drawn;
    drawn.reserve(sampleSize);
    for (qsizetype n = 0; n < sampleSize; ++n)
        drawn.append(hits[m_randomIndex(hits.size())]);
    return drawn;
}

std::uint64_t MessagePersistenceSnapshotProvider::verifySample(const QList<std::shared_ptr<Message>>& notes,
                                                               const QList<MessageIndexRowSource>& result,
                                                               const QList<qsizetype>& hits, qsizetype sampleSize) {
    if (sampleSize < 1 || hits.isEmpty())
        return 0;
    const QList<qsizetype> drawn = drawSample(hits, sampleSize);
    std::uint64_t disagreements = 0;
    for (const qsizetype index : drawn) {
        const MessagePersistenceSnapshot fresh = makePersistenceSnapshot(*notes[index]);
        const MessageIndexRowSource& taken = result[index];
        if (taken.snapshot) {
            if (!(fresh == *taken.snapshot))
                ++disagreements;
            continue;
        }
        const MessageSnapshotEncoder::Encoded row = MessageSnapshotEncoder::encodeRow(fresh);
        const QByteArray* bytes = std::get_if<QByteArray>(&row);
        if (!bytes || *bytes != MessageSnapshotEncoder::wholeRow(taken))
            ++disagreements;
    }
    m_verifiedRowCount += static_cast<std::uint64_t>(drawn.size());
    return disagreements;
}

void MessagePersistenceSnapshotProvider::disableAfterMismatch(std::uint64_t mismatches,
                                                              const QList<std::shared_ptr<Message>>& notes) {
    m_disabledAfterMismatch = true;
    m_lastCachedRows = 0;
    m_mismatchCount += mismatches;
    // Only the note moves its generation; emptying the slot at the current
    // generation is enough, since no slot is read or filled from now on.
    for (const std::shared_ptr<Message>& note : notes)
        note->persistenceSlot()->clear();
    if (m_diagnostics)
        m_diagnostics->addSnapshotCacheMismatches(mismatches);
    logLine(u"MessagePersistence", u"event=snapshot-cache-mismatch rows=%1 total=%2 next=fresh-snapshots-this-launch"_s
                                       .arg(mismatches)
                                       .arg(m_mismatchCount));
}
