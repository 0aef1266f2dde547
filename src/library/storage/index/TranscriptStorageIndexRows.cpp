// The rows of the note index's saves: a request built over the last one's
// rows for the notes unchanged since, and the encoded rows handed back to them.

#include "library/storage/TranscriptStorage.h"

#include "core/Log.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "library/record/Message.h"
#include "library/record/MessagePersistenceSlot.h"
#include "library/record/MessageRow.h"
#include "library/record/MessageStatus.h"
#include "library/storage/index/TranscriptStorageIndexWriteState.h"

#include <QScopeGuard>

#include <malloc.h>

using namespace Qt::Literals::StringLiterals;

MessagePersistenceSnapshotProvider& TranscriptStorage::IndexWriteState::provider() {
    if (!m_provider)
        m_provider = MessagePersistenceSnapshotProvider::create(storage.m_environment.settings, *storage.m_diagnostics);
    return *m_provider;
}

std::optional<TranscriptStorage::IndexWriteState::PreparedRequest>
TranscriptStorage::IndexWriteState::makePersistenceRequest(const QList<std::shared_ptr<Message>>& messages,
                                                           bool freshSnapshots, std::optional<quint64> revision) {
    const std::optional<QString> folder = folderThatMaySave();
    if (!folder)
        return std::nullopt;

    PreparedRequest prepared;
    prepared.request.fileURL = *folder + u'/' + QStringView(TranscriptStorage::messagesFileName).toString();
    prepared.request.baseDirectory = *folder;
    prepared.request.revision = revision ? *revision : ++nextRevision;
    // This request holds the list as it is now, so it carries the changes
    // the queued save was to write; that one would only be dropped as stale.
    dropQueuedSaveCarriedBy(prepared.request.revision);
    if (heldList && heldList->fileURL == prepared.request.fileURL)
        prepared.request.lastKnownFileSize = heldList->fingerprint.byteCount;
    const bool optimized = storage.m_environment.persistenceOptimizationsEnabled;
    const double start = nowMs();
    // The notes unchanged since the last request handled are taken from its
    // rows; only the others are read from their slots here. The saves that
    // ask for fresh snapshots (the forced flush, the quit) read every slot
    // and check their larger sample as before.
    const std::shared_ptr<const MessageIndexRowBase> base = optimized && !freshSnapshots ? rowBase() : nullptr;
    std::optional<MessagePersistenceSnapshotProvider::RowsOverBase> over;
    if (base && base->fileURL == prepared.request.fileURL)
        over = provider().rowsOverBase(*base, messages, &rowBuffers, &rowFiles);
    if (over) {
        prepared.request.rows = std::move(over->own.rows);
        prepared.request.rowBuffers = std::move(over->own.buffers);
        prepared.request.rowFiles = std::move(over->own.files);
        for (const MessageIndexRowBuffers::Numbered& buffer : base->buffers) {
            if (std::none_of(prepared.request.rowBuffers.cbegin(), prepared.request.rowBuffers.cend(),
                             [&buffer](const MessageIndexRowBuffers::Numbered& held) { return held.first == buffer.first; }))
                prepared.request.rowBuffers.append(buffer);
        }
        for (const std::shared_ptr<const HeldIndexFile>& file : base->files) {
            if (!prepared.request.rowFiles.contains(file))
                prepared.request.rowFiles.append(file);
        }
        prepared.request.base = base;
        prepared.request.baseSpans = std::move(over->spans);
    } else {
        MessageIndexRowSources sources = provider().rows(messages, freshSnapshots, optimized ? &rowBuffers : nullptr,
                                                         optimized ? &rowFiles : nullptr);
        prepared.request.rows = std::move(sources.rows);
        prepared.request.rowBuffers = std::move(sources.buffers);
        prepared.request.rowFiles = std::move(sources.files);
    }
    prepared.snapshotMs = nowMs() - start;
    prepared.cachedRows = provider().lastCachedRows();
    prepared.rowCount = messages.size();
    // Read after the snapshots: building one can settle a legacy status.
    prepared.generations = noteGenerations(messages);
    if (optimized && provider().isCacheOn()) {
        const auto slotOf = [&](qsizetype i) {
            prepared.request.slots.emplace_back(messages[i]->persistenceSlot(),
                                                prepared.generations[static_cast<std::size_t>(i)].second);
        };
        if (over) {
            prepared.request.slots.reserve(over->ownAt.size());
            for (const qsizetype at : over->ownAt)
                slotOf(at);
        } else {
            prepared.request.slots.reserve(prepared.generations.size());
            for (qsizetype i = 0; i < messages.size(); ++i)
                slotOf(i);
        }
    }
    storage.m_environment.benchmark.recordSnapshot(prepared.snapshotMs, prepared.rowCount);
    return prepared;
}

std::vector<std::pair<std::weak_ptr<Message>, quint64>>
TranscriptStorage::IndexWriteState::noteGenerations(const QList<std::shared_ptr<Message>>& messages) {
    std::vector<std::pair<std::weak_ptr<Message>, quint64>> generations;
    generations.reserve(static_cast<std::size_t>(messages.size()));
    for (const std::shared_ptr<Message>& note : messages)
        generations.emplace_back(note, note->persistenceSnapshotGeneration());
    return generations;
}

MessagePersistenceRequest TranscriptStorage::IndexWriteState::withBaseRows(const MessagePersistenceRequest& request,
                                                                          MessageIndexRowBase* takingSlotsOf) {
    // Everything but the rows as the request has it.
    MessagePersistenceRequest whole = request;
    whole.rows = {};
    whole.slots = {};
    whole.base.reset();
    whole.baseSpans = {};
    const MessageIndexRowBase& base = *request.base;
    const bool keepsRows = request.slots.size() == static_cast<std::size_t>(request.rows.size());
    qsizetype count = request.rows.size();
    for (const MessageIndexBaseSpan& span : request.baseSpans)
        count += span.length;
    whole.rows.reserve(count);
    if (keepsRows)
        whole.slots.reserve(static_cast<std::size_t>(count));
    qsizetype own = 0;
    const auto takeOwnUntil = [&](qsizetype at) {
        while (whole.rows.size() < at && own < request.rows.size()) {
            whole.rows.append(request.rows[own]);
            if (keepsRows)
                whole.slots.push_back(request.slots[static_cast<std::size_t>(own)]);
            ++own;
        }
    };
    for (const MessageIndexBaseSpan& span : request.baseSpans) {
        takeOwnUntil(span.at);
        for (qsizetype k = 0; k < span.length; ++k) {
            whole.rows.append(base.source(span.baseAt + k));
            if (!keepsRows)
                continue;
            const auto at = static_cast<std::size_t>(span.baseAt + k);
            if (takingSlotsOf)
                whole.slots.push_back(std::move(takingSlotsOf->slots[at]));
            else
                whole.slots.push_back(base.slots[at]);
        }
    }
    takeOwnUntil(count);
    return whole;
}

void TranscriptStorage::IndexWriteState::publishRowBase(MessagePersistenceRequest written,
                                                        bool rowsInFilesLeftInPlace) {
    const qsizetype count = written.rows.size();
    if (count == 0 || written.slots.size() != static_cast<std::size_t>(count)) {
        forgetRowBase();
        return;
    }
    auto base = std::make_shared<MessageIndexRowBase>();
    base->fileURL = written.fileURL;
    base->slots = std::move(written.slots);
    base->reserve(count);
    // Read only: the request the queue was given still shares the rows.
    const QList<MessageIndexRowSource> given = std::move(written.rows);
    QList<quint64> numbers;
    QList<quint64> fileNumbers;
    // Rows lie in a few buffers and files, mostly one after the other.
    const auto appendOnce = [](QList<quint64>& list, quint64 number) {
        if ((list.isEmpty() || list.back() != number) && !list.contains(number))
            list.append(number);
    };
    for (qsizetype n = 0; n < count; ++n) {
        const MessageIndexRowSource& was = given[n];
        if (rowsInFilesLeftInPlace && was.liesOnlyInFile()) {
            appendOnce(fileNumbers, was.file);
            base->append(was);
            continue;
        }
        // A slot that holds a row holds it at the generation of this request
        // (a later assignment would have emptied it); otherwise the row as it
        // was given still stands for the note at that generation. So does a
        // row given as its place in a file, which a base gives without the
        // note's texts: bytes the slot holds (the warm-up's, left there by a
        // failed write) cannot be written without them.
        const MessageIndexRowRef row = base->slots[static_cast<std::size_t>(n)].first->row();
        const auto keptOf = [&row, &was] {
            if (row.isEmpty() || (row.hasBytes() && was.liesOnlyInFile()))
                return was;
            if (!row.hasBytes())
                return MessageIndexRowSource::of(row, {}, {});
            return MessageIndexRowSource::of(row, was.snapshot ? was.snapshot->text : was.text,
                                             was.snapshot ? was.snapshot->rawText : was.rawText);
        };
        MessageIndexRowSource kept = keptOf();
        if (!kept.row.isEmpty())
            appendOnce(numbers, kept.buffer);
        if (kept.liesOnlyInFile())
            appendOnce(fileNumbers, kept.file);
        base->append(std::move(kept));
    }
    // A row that lies only in a file nothing holds any more cannot be taken
    // again either.
    for (const quint64 number : fileNumbers) {
        std::shared_ptr<const HeldIndexFile> held = rowFiles.find(number);
        if (!held)
            held = heldFileNumbered(written.rowFiles, number);
        if (!held) {
            forgetRowBase();
            return;
        }
        base->files.append(std::move(held));
    }
    for (const quint64 number : numbers) {
        if (std::optional<QByteArray> held = rowBuffers.find(number)) {
            base->buffers.append({number, std::move(*held)});
            continue;
        }
        const auto given = std::find_if(written.rowBuffers.cbegin(), written.rowBuffers.cend(),
                                        [number](const MessageIndexRowBuffers::Numbered& b) { return b.first == number; });
        // A row whose bytes nothing holds any more cannot be taken again.
        if (given == written.rowBuffers.cend()) {
            forgetRowBase();
            return;
        }
        base->buffers.append(*given);
    }
    setRowBase(std::move(base));
}

std::shared_ptr<const MessageIndexRowBase> TranscriptStorage::IndexWriteState::rowBase() const {
    std::lock_guard lock(m_rowBaseLock);
    return m_rowBase;
}

std::shared_ptr<MessageIndexRowBase>
TranscriptStorage::IndexWriteState::loadedRowBase(const QList<std::shared_ptr<Message>>& notes, quint64 file) {
    if (file == 0 || notes.isEmpty())
        return nullptr;
    auto base = std::make_shared<MessageIndexRowBase>();
    base->reserve(notes.size());
    base->slots.reserve(static_cast<std::size_t>(notes.size()));
    for (const std::shared_ptr<Message>& note : notes) {
        const std::shared_ptr<MessagePersistenceSlot>& slot = note->persistenceSlot();
        const quint64 generation = note->persistenceSnapshotGeneration();
        const MessageIndexRowRef row = slot->row();
        // A row kept with its bytes, or none (a legacy status the first save
        // settles), leaves that save to read every note, as before.
        if (row.hasBytes() || !row.isPlaced() || row.file != file)
            return nullptr;
        base->append(MessageIndexRowSource::of(row, {}, {}));
        base->slots.emplace_back(slot, generation);
    }
    return base;
}

void TranscriptStorage::IndexWriteState::adoptLoadedRowBase(std::shared_ptr<MessageIndexRowBase> base,
                                                            const QString& fileURL, quint64 file) {
    std::shared_ptr<const HeldIndexFile> held = rowFiles.find(file);
    if (!base || !held)
        return;
    base->fileURL = fileURL;
    base->files = {std::move(held)};
    setRowBase(std::move(base));
}

MessageIndexRowBase* TranscriptStorage::IndexWriteState::rowBaseToTakeApart(const MessagePersistenceRequest& request) {
    std::lock_guard lock(m_rowBaseLock);
    // A request being built on the GUI thread meanwhile holds it too (and
    // then reads its slots), as does one queued behind this one.
    if (!request.base || m_rowBase != request.base || m_rowBase.use_count() != 2)
        return nullptr;
    // Only the request holds it now; nothing else can take it again.
    m_rowBase.reset();
    // Made as a MessageIndexRowBase (never a const object): only its users
    // see it as const.
    return const_cast<MessageIndexRowBase*>(request.base.get());
}

void TranscriptStorage::IndexWriteState::forgetRowBase() {
    setRowBase(nullptr);
}

void TranscriptStorage::IndexWriteState::setRowBase(std::shared_ptr<const MessageIndexRowBase> base) {
    // The base replaced is freed after the lock (hundreds of thousands of
    // slots at a large library): a request being built waits for the lock.
    std::lock_guard lock(m_rowBaseLock);
    m_rowBase.swap(base);
}

bool TranscriptStorage::IndexWriteState::handBackRows(const MessagePersistenceRequest& request,
                                                      const MessageSnapshotEncoder::EncodedIndex& index,
                                                      bool replacing, quint64 file) {
    if (request.slots.empty() || request.slots.size() != index.rows.size())
        return false;
    // Rows in a file the store holds keep no bytes: the file has them.
    if (file != 0) {
        if (replacing)
            rowBuffers.clear();
        for (std::size_t n = 0; n < request.slots.size(); ++n) {
            const auto& [slot, generation] = request.slots[n];
            slot->storeRow(MessageIndexRowRef::inFile(file, index.places[n].first, index.places[n].second), generation);
        }
        return true;
    }
    const quint64 number = replacing ? rowBuffers.replaceWith(index.rowBytes) : rowBuffers.add(index.rowBytes);
    const char* const base = index.rowBytes.constData();
    for (std::size_t n = 0; n < request.slots.size(); ++n) {
        const auto& [slot, generation] = request.slots[n];
        const MessageSnapshotEncoder::EncodedIndex::Row& row = index.rows[n];
        slot->storeRow(MessageIndexRowRef{base + row.offset, row.length, number, row.textAt, row.rawTextAt}, generation);
    }
    return true;
}

void TranscriptStorage::warmUpMessageEncoder(const QList<std::shared_ptr<Message>>& messages,
                                             quint64 revisionAtLoad) {
    // Whatever the warm-up does, the heap the load freed (the file's bytes,
    // every row's parse) goes back to the system once it is over, on the
    // persistence queue, which is idle then: glibc keeps freed memory
    // resident otherwise, several times the index for a large library.
    const auto giveBackFreedHeap = qScopeGuard([this] { m_indexWrite->coordinator().perform([] { malloc_trim(0); }); });
    if (!m_environment.persistenceOptimizationsEnabled)
        return;
    MessagePersistenceSnapshotProvider& provider = m_indexWrite->provider();
    if (provider.disabledByUser() || didFailToLoadMessageIndex() || !baseDirectoryURL() || messages.isEmpty() ||
        m_indexWrite->nextRevision != revisionAtLoad)
        return;

    const double start = m_indexWrite->nowMs();
    // The load encoded the rows of the notes it read off the GUI thread; what
    // is left is the notes without a row the store holds (a repair changed
    // them, or the load kept no rows).
    const bool keepRows = provider.isCacheOn();
    QList<MessageIndexRowSource> rows;
    std::vector<std::pair<std::shared_ptr<MessagePersistenceSlot>, quint64>> slots;
    std::optional<std::pair<quint64, bool>> lastBuffer;
    std::optional<std::pair<quint64, bool>> lastFile;
    const auto holdsRow = [this, &lastBuffer, &lastFile](const MessageIndexRowRef& row) {
        if (!row.hasBytes()) {
            if (!row.isPlaced())
                return false;
            if (!lastFile || lastFile->first != row.file)
                lastFile.emplace(row.file, m_indexWrite->rowFiles.find(row.file) != nullptr);
            return lastFile->second;
        }
        if (!lastBuffer || lastBuffer->first != row.buffer)
            lastBuffer.emplace(row.buffer, m_indexWrite->rowBuffers.find(row.buffer).has_value());
        return lastBuffer->second;
    };
    // When the load gave every note a row and the list is still what it read
    // (no repair changed a note), there is nothing to encode; that check
    // reads only the notes, not their slots.
    const bool nothingToEncode = keepRows && m_indexWrite->everyLoadedNoteHasRow && indexHoldsMessages(messages);
    for (const std::shared_ptr<Message>& note : nothingToEncode ? QList<std::shared_ptr<Message>>{} : messages) {
        MessagePersistenceSnapshotProvider::Snapshot snapshot;
        MessageIndexRowRef row;
        if (keepRows) {
            note->persistenceSlot()->read(snapshot, row);
            if (holdsRow(row))
                continue;
        }
        // The warm-up changes no note: one whose legacy status would still
        // be settled is left to the first save.
        if (legacyInferredTranscriptionState(*note))
            continue;
        if (!keepRows) {
            snapshot = std::make_shared<const MessagePersistenceSnapshot>(makePersistenceSnapshot(*note));
        } else {
            if (!snapshot)
                snapshot = provider.fill(*note);
            slots.emplace_back(note->persistenceSlot(), note->persistenceSnapshotGeneration());
        }
        rows.append(MessageIndexRowSource::of(std::move(snapshot)));
    }
    const double snapshotMs = m_indexWrite->nowMs() - start;
    IndexWriteState* state = m_indexWrite.get();
    MessagePersistenceRequest warmUp;
    warmUp.rows = std::move(rows);
    warmUp.slots = std::move(slots);
    m_indexWrite->coordinator().perform([state, warmUp = std::move(warmUp), snapshotMs]() mutable {
        const double encodeStart = state->nowMs();
        const auto encoded = MessageSnapshotEncoder::encodeIndex(warmUp.rows, !warmUp.slots.empty());
        if (const auto* index = std::get_if<MessageSnapshotEncoder::EncodedIndex>(&encoded)) {
            // From here on these notes hold rows too, and their snapshots go.
            state->handBackRows(warmUp, *index, false, 0);
            logLine(u"PersistenceBench", u"encoder-warmup rows=%1 snapshot_ms=%2 encode_ms=%3"_s.arg(warmUp.rows.size())
                                             .arg(snapshotMs, 0, 'f', 1)
                                             .arg(state->nowMs() - encodeStart, 0, 'f', 1));
        } else {
            logLine(u"PersistenceBench", u"encoder-warmup skipped reason=encode_failed");
        }
        warmUp = {};
    });
}
