#include "library/storage/index/MessageSnapshotEncoder.h"

#include "core/StoredJson.h"
#include "core/StoredJsonText.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/mman.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Snapshot = MessageSnapshotEncoder::Snapshot;

StorageFailure notFinite(QByteArrayView key) {
    return StorageFailure::json(u"not_finite"_s,
                                u"a number of the row \"%1\" is not finite"_s.arg(QString::fromLatin1(key)));
}

using StoredJsonText::stringSize;
using StoredJsonText::writeString;

// A record that lists its fields for any of StoredJson's writers is written
// straight as text; the others through the value tree of their toJson().
template <typename T>
concept PutsFields = requires(const T& record, StoredJsonText::Object& object) { record.putFields(object); };

// Where a row's text and raw text values lie in it: [start, end) each.
struct RowHoles {
    qsizetype textStart = 0;
    qsizetype textEnd = 0;
    qsizetype rawTextStart = 0;
    qsizetype rawTextEnd = 0;

    qsizetype bytes() const { return textEnd - textStart + rawTextEnd - rawTextStart; }
};

// Writes one row straight from the snapshot, byte for byte as Qt's compact
// writer writes these values, nested records included, with every "/"
// written as "\/". Building a QJsonObject per row, whose
// keys Qt keeps sorted, and putting its members back into field order cost
// many times as much.
class RowWriter {
public:
    explicit RowWriter(QByteArray& out) : m_out(out) {}

    std::optional<StorageFailure> failure;

    void string(QByteArrayView key, QStringView value) {
        member(key);
        appendString(value);
    }
    // The same, with where its value went in the output.
    std::pair<qsizetype, qsizetype> placedString(QByteArrayView key, QStringView value) {
        member(key);
        const qsizetype start = m_out.size();
        appendString(value);
        return {start, m_out.size()};
    }
    void string(QByteArrayView key, const std::optional<QString>& value) {
        if (value)
            string(key, QStringView(*value));
    }
    void boolean(QByteArrayView key, bool value) {
        member(key);
        m_out.append(value ? "true" : "false");
    }
    void number(QByteArrayView key, double value) {
        if (!std::isfinite(value)) {
            setFailure(notFinite(key));
            return;
        }
        member(key);
        StoredJsonText::appendNumber(m_out, value);
    }
    void number(QByteArrayView key, const std::optional<double>& value) {
        if (value)
            number(key, *value);
    }
    void integer(QByteArrayView key, qint64 value) {
        member(key);
        StoredJsonText::appendInteger(m_out, value);
    }
    void uuid(QByteArrayView key, const QUuid& value) {
        member(key);
        char* const begin = grow(38);
        *begin = '"';
        *StoredJsonText::writeUuid(begin + 1, value) = '"';
    }
    template <typename Tree>
    void nested(QByteArrayView key, const Tree& value) {
        const qsizetype start = m_out.size();
        member(key);
        if (!StoredJsonText::appendTree(m_out, value))
            notFiniteIn(key, start);
    }
    template <typename T>
    void record(QByteArrayView key, const std::optional<T>& value) {
        if (!value)
            return;
        if constexpr (PutsFields<T>) {
            const qsizetype start = m_out.size();
            member(key);
            value->putFields(m_record);
            if (!m_record.appendTo(m_out))
                notFiniteIn(key, start);
        } else {
            nested(key, value->toJson());
        }
    }
    template <typename T>
    void record(QByteArrayView key, const SharedOptional<T>& value) {
        record(key, value.get());
    }
    template <typename T>
    void list(QByteArrayView key, const std::optional<QList<T>>& value) {
        if (!value)
            return;
        if constexpr (PutsFields<T>) {
            const qsizetype start = m_out.size();
            member(key);
            m_out.append('[');
            for (qsizetype i = 0; i < value->size(); ++i) {
                if (i > 0)
                    m_out.append(',');
                value->at(i).putFields(m_record);
                if (!m_record.appendTo(m_out)) {
                    notFiniteIn(key, start);
                    return;
                }
            }
            m_out.append(']');
        } else {
            QJsonArray array;
            for (const T& item : *value)
                array.append(item.toJson());
            nested(key, array);
        }
    }

private:
    void setFailure(StorageFailure f) {
        if (!failure)
            failure = std::move(f);
    }

    // Takes back the member begun at `start`.
    void notFiniteIn(QByteArrayView key, qsizetype start) {
        m_out.truncate(start);
        --m_members;
        setFailure(notFinite(key));
    }

    void member(QByteArrayView key) {
        if (m_members++ > 0)
            m_out.append(',');
        m_out.append('"');
        m_out.append(key);
        m_out.append("\":");
    }

    // Makes room for `extra` more bytes and returns where they start.
    char* grow(qsizetype extra) {
        const qsizetype size = m_out.size();
        if (m_out.capacity() < size + extra)
            m_out.reserve(std::max(size + extra, 2 * m_out.capacity()));
        m_out.resize(size + extra);
        return m_out.data() + size;
    }

    void appendString(QStringView value) { StoredJsonText::appendString(m_out, value); }

    QByteArray& m_out;
    int m_members = 0;
    // Reused by every record of the row: it keeps its buffers.
    StoredJsonText::Object m_record;
};

// Appends the row of `s` to `out`, with where its two texts lie in it when
// asked; on failure `out` is as it was.
std::optional<StorageFailure> appendRow(QByteArray& out, const MessagePersistenceSnapshot& s,
                                        RowHoles* holes = nullptr) {
    const qsizetype start = out.size();
    out.append('{');
    RowWriter row(out);
    // The keys in the record's field order, as the stored files have them.
    row.uuid("id", s.id);
    const auto [textStart, textEnd] = row.placedString("text", QStringView(s.text));
    row.string("timestamp", QStringView(s.timestamp));
    row.boolean("isDeleted", s.isDeleted);
    if (s.deletedAt)
        row.number("deletedAt", StoredJson::referenceDateSecondsFrom1970(*s.deletedAt));
    row.string("audioFileURLString", s.audioFileURLString);
    if (s.audioRemovalReason)
        row.string("audioRemovalReason", QStringView(transcriptAudioRemovalReasonRawText(*s.audioRemovalReason)));
    row.number("audioRetentionStartedAt", s.audioRetentionStartedAt);
    row.string("timestampedText", s.timestampedText);
    row.number("cachedAudioDuration", s.cachedAudioDuration);
    row.string("sourceType", QStringView(messageSourceTypeRawText(s.sourceType)));
    row.string("originalFilename", s.originalFilename);
    row.number("createdAt", s.createdAt);
    row.string("originalVideoURLString", s.originalVideoURLString);
    row.record("originalVideoSourceIdentity", s.originalVideoSourceIdentity);
    row.string("videoThumbnailFilename", s.videoThumbnailFilename);
    if (s.originalVideoBookmarkData)
        row.string("originalVideoBookmarkData", QStringView(QString::fromLatin1(s.originalVideoBookmarkData->toBase64())));
    if (s.videoImportRecoveryState)
        row.string("videoImportRecoveryState", QStringView(videoImportRecoveryStateRawText(*s.videoImportRecoveryState)));
    row.string("videoImportErrorMessage", s.videoImportErrorMessage);
    row.string("translatedText", s.translatedText);
    const auto [rawTextStart, rawTextEnd] = row.placedString("rawText", QStringView(s.rawText));
    row.string("rawTimestampedText", s.rawTimestampedText);
    row.string("editedText", s.editedText);
    row.record("transcriptReplacementReceipt", s.transcriptReplacementReceipt);
    if (s.hasSubtitleEditorEdits.value_or(false))
        row.boolean("hasSubtitleEditorEdits", true);
    row.string("title", s.title);
    row.boolean("titleWasManuallyEdited", s.titleWasManuallyEdited);
    row.list("aiChatHistory", s.aiChatHistory);
    if (s.meetingSessionID)
        row.uuid("meetingSessionID", *s.meetingSessionID);
    if (s.meetingContentRevision && *s.meetingContentRevision > 0)
        row.integer("meetingContentRevision", *s.meetingContentRevision);
    row.list("speakerTurns", s.speakerTurns);
    row.list("speakerSegments", s.speakerSegments);
    if (s.speakerNames) {
        QJsonObject names;
        for (auto it = s.speakerNames->cbegin(); it != s.speakerNames->cend(); ++it)
            names.insert(it.key(), it.value());
        row.nested("speakerNames", names);
    }
    row.list("speakerLabelOverrides", s.speakerLabelOverrides);
    row.record("asrRouteReceipt", s.asrRouteReceipt);
    row.record("audioImportTransaction", s.audioImportTransaction);
    row.record("diarizationRunReceipt", s.diarizationRunReceipt);
    row.record("diarizationLastAttemptReceipt", s.diarizationLastAttemptReceipt);
    row.string("transcriptionStatus", s.transcriptionStatus);
    row.string("transcriptionFailureDetail", s.transcriptionFailureDetail);
    if (row.failure) {
        out.truncate(start);
        return row.failure;
    }
    out.append('}');
    if (holes)
        *holes = {textStart - start, textEnd - start, rawTextStart - start, rawTextEnd - start};
    return std::nullopt;
}

// Copies the whole row of a given source to `at`: its bytes with the two
// texts written back in. Returns the end.
char* writeWholeRow(char* at, const MessageIndexRowSource& source) {
    const char* const row = source.row.data();
    std::memcpy(at, row, source.textAt);
    at = writeString(at + source.textAt, source.text);
    std::memcpy(at, row + source.textAt, source.rawTextAt - source.textAt);
    at = writeString(at + (source.rawTextAt - source.textAt), source.rawText);
    const qsizetype rest = source.row.size() - source.rawTextAt;
    std::memcpy(at, row + source.rawTextAt, static_cast<std::size_t>(rest));
    return at + rest;
}

// Copies a whole row to `at` without its two texts. Returns the end.
char* writeHoledRow(char* at, QByteArrayView row, const RowHoles& holes) {
    const char* const bytes = row.data();
    std::memcpy(at, bytes, static_cast<std::size_t>(holes.textStart));
    at += holes.textStart;
    const qsizetype between = holes.rawTextStart - holes.textEnd;
    std::memcpy(at, bytes + holes.textEnd, static_cast<std::size_t>(between));
    at += between;
    const qsizetype rest = row.size() - holes.rawTextEnd;
    std::memcpy(at, bytes + holes.rawTextEnd, static_cast<std::size_t>(rest));
    return at + rest;
}

// Freshly encoded rows: one buffer per slice of work, and where each row lies.
struct FreshRows {
    struct Placed {
        qsizetype offset = 0;
        qsizetype length = 0;
        RowHoles holes;
    };
    struct Slice {
        QByteArray bytes;
        std::vector<Placed> rows;
    };
    std::vector<Slice> slices;
    // The slice of the n-th row encoded and its place there.
    std::vector<std::pair<std::size_t, std::size_t>> at;

    const Placed& placed(std::size_t n) const {
        const auto [slice, index] = at[n];
        return slices[slice].rows[index];
    }
    QByteArrayView row(std::size_t n) const {
        const Placed& place = placed(n);
        return QByteArrayView(slices[at[n].first].bytes).sliced(place.offset, place.length);
    }
};

// The index of a large library is a few hundred megabytes written once into
// a new buffer: in huge pages its first touch faults a few hundred times
// instead of tens of thousands. Only advice; the kernel may decline.
void adviseHugePages(QByteArray& buffer) {
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    if (buffer.capacity() < 8 * static_cast<qsizetype>(kHugePage))
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + static_cast<std::uintptr_t>(buffer.capacity())) & ~(kHugePage - 1);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Runs `work(slice)` for every slice, on the calling thread and on the
// global pool. The calling thread takes every slice no pool thread has
// started, so the call ends even while the pool is busy with other work.
template <typename Work>
void runSlices(std::size_t count, const Work& work) {
    struct Progress {
        std::atomic<std::size_t> next{0};
        std::size_t finished = 0;
        std::mutex lock;
        std::condition_variable allFinished;
    };
    const auto progress = std::make_shared<Progress>();
    // A pool thread that starts after every slice was taken touches only the
    // progress, which it holds, never `work`.
    const std::function<void()> takeSlices = [progress, count, &work] {
        for (std::size_t slice = progress->next++; slice < count; slice = progress->next++) {
            work(slice);
            const std::lock_guard held(progress->lock);
            if (++progress->finished == count)
                progress->allFinished.notify_all();
        }
    };
    for (std::size_t helper = 1; helper < count; ++helper)
        QThreadPool::globalInstance()->start(takeSlices);
    takeSlices();
    std::unique_lock held(progress->lock);
    progress->allFinished.wait(held, [&progress, count] { return progress->finished == count; });
}

// Encodes the snapshots at the given places, in that order; the failure of
// the first one in that order that fails.
std::variant<FreshRows, StorageFailure> encodeRows(const QList<Snapshot>& snapshots,
                                                   const std::vector<qsizetype>& which) {
    // A save of a few edited notes stays on the queue's own thread.
    constexpr std::size_t kRowsPerSliceAtLeast = 2048;
    const std::size_t count = which.size();
    const std::size_t threads = static_cast<std::size_t>(std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
    const std::size_t slices = std::clamp<std::size_t>(count / kRowsPerSliceAtLeast, 1, threads);
    FreshRows fresh;
    fresh.slices.resize(slices);
    fresh.at.resize(count);
    std::vector<std::optional<StorageFailure>> failures(slices);
    std::vector<std::exception_ptr> errors(slices);
    const auto encodeSlice = [&](std::size_t slice) {
        try {
            const std::size_t begin = count * slice / slices;
            const std::size_t end = count * (slice + 1) / slices;
            FreshRows::Slice& part = fresh.slices[slice];
            part.rows.reserve(end - begin);
            for (std::size_t n = begin; n < end; ++n) {
                const qsizetype offset = part.bytes.size();
                RowHoles holes;
                if (std::optional<StorageFailure> failure = appendRow(part.bytes, *snapshots[which[n]], &holes)) {
                    failures[slice] = std::move(failure);
                    return;
                }
                fresh.at[n] = {slice, part.rows.size()};
                part.rows.push_back({offset, part.bytes.size() - offset, holes});
            }
        } catch (...) {
            errors[slice] = std::current_exception();
        }
    };
    if (slices == 1)
        encodeSlice(0);
    else
        runSlices(slices, encodeSlice);
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
    for (std::optional<StorageFailure>& failure : failures)
        if (failure)
            return std::move(*failure);
    return fresh;
}

} // namespace

MessageSnapshotEncoder::Encoded MessageSnapshotEncoder::encodeRow(const MessagePersistenceSnapshot& snapshot) {
    QByteArray out;
    if (std::optional<StorageFailure> failure = appendRow(out, snapshot))
        return std::move(*failure);
    return out;
}

MessageSnapshotEncoder::Encoded MessageSnapshotEncoder::encodeAll(const QList<Snapshot>& snapshots) {
    QList<MessageIndexRowSource> rows;
    rows.reserve(snapshots.size());
    for (const Snapshot& snapshot : snapshots)
        rows.append(MessageIndexRowSource::of(snapshot));
    std::variant<EncodedIndex, StorageFailure> encoded = encodeIndex(rows, false);
    if (auto* failure = std::get_if<StorageFailure>(&encoded))
        return std::move(*failure);
    return std::move(std::get<EncodedIndex>(encoded).bytes);
}

std::variant<MessageSnapshotEncoder::EncodedIndex, StorageFailure>
MessageSnapshotEncoder::encodeIndex(const QList<MessageIndexRowSource>& sources, bool withRows) {
    const std::size_t count = static_cast<std::size_t>(sources.size());
    // A row is never empty, so an empty one is a row to encode.
    QList<Snapshot> snapshots;
    std::vector<qsizetype> toEncode;
    snapshots.reserve(sources.size());
    for (std::size_t n = 0; n < count; ++n) {
        const MessageIndexRowSource& source = sources[static_cast<qsizetype>(n)];
        snapshots.append(source.row.isEmpty() ? source.snapshot : nullptr);
        if (source.row.isEmpty())
            toEncode.push_back(static_cast<qsizetype>(n));
    }
    std::variant<FreshRows, StorageFailure> encoded = encodeRows(snapshots, toEncode);
    if (auto* failure = std::get_if<StorageFailure>(&encoded))
        return std::move(*failure);
    const FreshRows& fresh = std::get<FreshRows>(encoded);
    const std::size_t threads = static_cast<std::size_t>(std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
    const auto runInSlices = [count, threads](std::size_t rowsPerSliceAtLeast, const auto& work) {
        const std::size_t slices = std::clamp<std::size_t>(count / rowsPerSliceAtLeast, 1, threads);
        const auto slice = [&](std::size_t n) { work(count * n / slices, count * (n + 1) / slices); };
        if (slices == 1)
            slice(0);
        else
            runSlices(slices, slice);
    };

    // The texts of the rows given: their sizes first, on the pool (they are
    // most of a large index).
    std::vector<RowHoles> holes(count);
    std::vector<std::size_t> freshOf(count, 0);
    for (std::size_t n = 0, nextFresh = 0; n < count; ++n)
        if (sources[static_cast<qsizetype>(n)].row.isEmpty())
            freshOf[n] = nextFresh++;
    runInSlices(4096, [&](std::size_t begin, std::size_t end) {
        for (std::size_t n = begin; n < end; ++n) {
            const MessageIndexRowSource& source = sources[static_cast<qsizetype>(n)];
            if (source.row.isEmpty()) {
                holes[n] = fresh.placed(freshOf[n]).holes;
                continue;
            }
            const qsizetype text = stringSize(source.text);
            const qsizetype rawText = stringSize(source.rawText);
            holes[n] = {source.textAt, source.textAt + text, source.rawTextAt + text,
                        source.rawTextAt + text + rawText};
        }
    });

    // Where every row goes is known before a byte is copied, so the copy of
    // a large index (a few hundred megabytes, touched for the first time)
    // is shared out over the pool like the encoding.
    EncodedIndex index;
    index.places.resize(count);
    if (withRows)
        index.rows.resize(count);
    qsizetype offset = 1;
    qsizetype rowsOffset = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const MessageIndexRowSource& source = sources[static_cast<qsizetype>(n)];
        const qsizetype length = source.row.isEmpty() ? fresh.placed(freshOf[n]).length
                                                      : source.row.size() + holes[n].bytes();
        if (n >= 1)
            ++offset;
        index.places[n] = {offset, length};
        offset += length;
        if (withRows) {
            const RowHoles& hole = holes[n];
            index.rows[n] = {rowsOffset, length - hole.bytes(), static_cast<quint32>(hole.textStart),
                             static_cast<quint32>(hole.rawTextStart - (hole.textEnd - hole.textStart))};
            rowsOffset += index.rows[n].length;
        }
    }
    QByteArray out(offset + 1, Qt::Uninitialized);
    adviseHugePages(out);
    QByteArray rows(withRows ? rowsOffset : 0, Qt::Uninitialized);
    adviseHugePages(rows);
    char* const bytes = out.data();
    char* const rowBytes = rows.data();
    bytes[0] = '[';
    bytes[offset] = ']';
    runInSlices(4096, [&](std::size_t begin, std::size_t end) {
        for (std::size_t n = begin; n < end; ++n) {
            if (n >= 1)
                bytes[index.places[n].first - 1] = ',';
            char* const at = bytes + index.places[n].first;
            const MessageIndexRowSource& source = sources[static_cast<qsizetype>(n)];
            if (source.row.isEmpty()) {
                const QByteArrayView row = fresh.row(freshOf[n]);
                std::memcpy(at, row.data(), static_cast<std::size_t>(row.size()));
                if (withRows)
                    writeHoledRow(rowBytes + index.rows[n].offset, row, holes[n]);
            } else {
                [[maybe_unused]] const char* const end = writeWholeRow(at, source);
                Q_ASSERT(end == at + index.places[n].second);
                if (withRows)
                    std::memcpy(rowBytes + index.rows[n].offset, source.row.data(),
                                static_cast<std::size_t>(source.row.size()));
            }
        }
    });
    index.bytes = std::move(out);
    index.rowBytes = std::move(rows);
    index.encodedRows = static_cast<qsizetype>(toEncode.size());
    index.reusedRows = static_cast<qsizetype>(count - toEncode.size());
    return index;
}

bool MessageSnapshotEncoder::encodesStringAs(QStringView value, QByteArrayView bytes) {
    return StoredJsonText::writesStringAs(value, bytes);
}

QByteArray MessageSnapshotEncoder::wholeRow(const MessageIndexRowSource& source) {
    QByteArray out(source.row.size() + stringSize(source.text) + stringSize(source.rawText), Qt::Uninitialized);
    writeWholeRow(out.data(), source);
    return out;
}

std::optional<StorageFailure> MessageSnapshotEncoder::appendRowWithoutTexts(QByteArray& out,
                                                                          const MessagePersistenceSnapshot& snapshot,
                                                                          quint32& textAt, quint32& rawTextAt) {
    const qsizetype start = out.size();
    RowHoles holes;
    if (std::optional<StorageFailure> failure = appendRow(out, snapshot, &holes))
        return failure;
    // Cut out the raw text first, then the text before it.
    char* const row = out.data() + start;
    const qsizetype length = out.size() - start;
    std::memmove(row + holes.rawTextStart, row + holes.rawTextEnd, static_cast<std::size_t>(length - holes.rawTextEnd));
    const qsizetype afterRaw = length - (holes.rawTextEnd - holes.rawTextStart);
    std::memmove(row + holes.textStart, row + holes.textEnd, static_cast<std::size_t>(afterRaw - holes.textEnd));
    out.truncate(start + afterRaw - (holes.textEnd - holes.textStart));
    textAt = static_cast<quint32>(holes.textStart);
    rawTextAt = static_cast<quint32>(holes.rawTextStart - (holes.textEnd - holes.textStart));
    return std::nullopt;
}

QByteArray MessageSnapshotEncoder::digestOf(const QByteArray& bytes) {
    // Pieces of a fixed size, so that equal bytes give equal digests
    // whatever the pool; each piece hashed on the pool.
    constexpr qsizetype kPiece = 8 * 1024 * 1024;
    const std::size_t pieces = static_cast<std::size_t>((bytes.size() + kPiece - 1) / kPiece);
    std::vector<QByteArray> digests(pieces);
    const auto hashPiece = [&](std::size_t n) {
        const qsizetype from = static_cast<qsizetype>(n) * kPiece;
        digests[n] = QCryptographicHash::hash(QByteArrayView(bytes).sliced(from, std::min(kPiece, bytes.size() - from)),
                                              QCryptographicHash::Blake2b_256);
    };
    if (pieces <= 1) {
        if (pieces == 1)
            hashPiece(0);
    } else {
        runSlices(pieces, hashPiece);
    }
    QCryptographicHash whole(QCryptographicHash::Blake2b_256);
    whole.addData(QByteArray::number(bytes.size()));
    for (const QByteArray& digest : digests)
        whole.addData(digest);
    return whole.result();
}
