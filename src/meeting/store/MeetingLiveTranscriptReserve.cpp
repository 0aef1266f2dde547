/*
 * Keeps the lines of a running meeting that its manifest lacks in a file of two fixed slots,
 * filled up front and then overwritten in place. MeetingUnsavedLines::of finds the difference
 * between transcript and manifest, write encodes it into the slot without the newest header, and
 * read returns the newest slot whose digest and JSON both hold, which applyTo can merge back into
 * a manifest. State passes between calls through the file alone: the sequence number in a slot's
 * header says which of the two is newer. create must have run in the folder before write has
 * anywhere to put lines.
 */
#include "meeting/store/MeetingLiveTranscriptReserve.h"

#include "core/FileOps.h"
#include "core/PosixError.h"
#include "core/StoredJson.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace live_reserve {

constexpr char kMagic[4] = {'M', 'S', 'L', 'R'};
constexpr quint16 kVersion = 1;
// What one slot can hold after its header: 131072 - 40 = 131032 bytes of JSON.
constexpr qint64 kCapacity = MeetingLiveTranscriptReserve::kSlotBytes - MeetingLiveTranscriptReserve::kHeaderBytes;
constexpr qsizetype kDigestBytes = 16;
constexpr qint64 kFileBytes = 2 * MeetingLiveTranscriptReserve::kSlotBytes;

// A slot's header as read back, not yet checked against its payload. `index` stays with the header
// when the list is sorted, so it, not the place in the vector, gives the offset in the file.
struct Slot {
    int index = 0;
    quint64 sequence = 0;
    quint32 length = 0;
    quint32 lineCount = 0;
    QByteArray digest;
};

QByteArray digestOf(const QByteArray& payload) {
    return QCryptographicHash::hash(payload, QCryptographicHash::Sha256).left(kDigestBytes);
}

// Little-endian at fixed offsets, the same ones readHeader uses: magic 0, version 4, sequence 8,
// length 16, line count 20, digest 24. Bytes 6 and 7 stay zero, and the 16 digest bytes end
// exactly at 40, so a longer digest would need a larger kHeaderBytes.
QByteArray header(quint64 sequence, const QByteArray& payload, quint32 lineCount) {
    QByteArray bytes(MeetingLiveTranscriptReserve::kHeaderBytes, '\0');
    char* at = bytes.data();
    std::memcpy(at, kMagic, 4);
    qToLittleEndian<quint16>(kVersion, at + 4);
    qToLittleEndian<quint64>(sequence, at + 8);
    qToLittleEndian<quint32>(quint32(payload.size()), at + 16);
    qToLittleEndian<quint32>(lineCount, at + 20);
    std::memcpy(at + 24, digestOf(payload).constData(), kDigestBytes);
    return bytes;
}

// 0 or the errno of the call that failed; interrupted calls are retried.
int writeAllAt(FileOps& files, int fd, qint64 offset, const char* data, qint64 size) {
    if (files.lseek(fd, off_t(offset), SEEK_SET) != off_t(offset))
        return errno != 0 ? errno : EIO;
    while (size > 0) {
        const ssize_t n = files.write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as EIO, since retrying it could loop for ever.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        data += n;
        size -= n;
    }
    return 0;
}

// pread takes its own offset, so the offset has to be advanced by hand along with the buffer. End
// of file before `size` bytes is a failure, which is how a slot in a file cut short gets refused.
bool readAllAt(FileOps& files, int fd, qint64 offset, char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = files.pread(fd, data, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

std::optional<Slot> readHeader(FileOps& files, int fd, int index) {
    std::array<char, MeetingLiveTranscriptReserve::kHeaderBytes> bytes{};
    if (!readAllAt(files, fd, index * MeetingLiveTranscriptReserve::kSlotBytes, bytes.data(), qint64(bytes.size())))
        return std::nullopt;
    // A slot still holding the zeros from create fails here, so a new reserve counts as having no
    // slots.
    if (std::memcmp(bytes.data(), kMagic, 4) != 0 || qFromLittleEndian<quint16>(bytes.data() + 4) != kVersion)
        return std::nullopt;
    Slot slot;
    slot.index = index;
    slot.sequence = qFromLittleEndian<quint64>(bytes.data() + 8);
    slot.length = qFromLittleEndian<quint32>(bytes.data() + 16);
    slot.lineCount = qFromLittleEndian<quint32>(bytes.data() + 20);
    slot.digest = QByteArray(bytes.data() + 24, kDigestBytes);
    // Sequences start at 1, so 0 is no header that write made. The bound on the length keeps a
    // damaged header from making read fetch more than one slot.
    if (slot.sequence == 0 || qint64(slot.length) > kCapacity)
        return std::nullopt;
    return slot;
}

// The slots that carry a header, the newest first.
std::vector<Slot> slotsNewestFirst(FileOps& files, int fd) {
    std::vector<Slot> slots;
    for (int index = 0; index < 2; ++index) {
        if (std::optional<Slot> slot = readHeader(files, fd, index))
            slots.push_back(*slot);
    }
    if (slots.size() == 2 && slots[1].sequence > slots[0].sequence)
        std::swap(slots[0], slots[1]);
    return slots;
}

// All or nothing: a null id or a StoredJsonError from a segment discards the whole payload, while
// an absent list reads as an empty one.
std::optional<MeetingUnsavedLines> decode(const QByteArray& payload) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    try {
        MeetingUnsavedLines lines;
        lines.sessionID = StoredJson::requireUuid(object, u"sessionID");
        for (const QJsonValue& segment : StoredJson::readArray(object, u"segments").value_or(QJsonArray()))
            lines.segments.append(TranscriptSegment::fromJson(segment.toObject()));
        for (const QJsonValue& id : StoredJson::readArray(object, u"removedSegmentIDs").value_or(QJsonArray())) {
            const QUuid removed(id.toString());
            if (removed.isNull())
                return std::nullopt;
            lines.removedSegmentIDs.append(removed);
        }
        return lines;
    } catch (const StoredJsonError&) {
        return std::nullopt;
    }
}

// The lines as one compact JSON object of at most kCapacity bytes: the
// segments that do not fit are left out from the last one on, since the
// earliest unsaved lines are the ones a note read from the manifest would
// miss first. Throws StoredJsonError for a segment that cannot be written.
QByteArray encode(const MeetingUnsavedLines& lines, qsizetype& keptSegments) {
    QJsonObject object;
    StoredJson::put(object, u"sessionID", lines.sessionID);
    QJsonArray removed;
    for (const QUuid& id : lines.removedSegmentIDs)
        removed.append(StoredJson::uuidText(id));
    StoredJson::put(object, u"removedSegmentIDs", removed);
    QJsonArray segments;
    for (const TranscriptSegment& segment : lines.segments)
        segments.append(segment.toJson());
    keptSegments = segments.size();
    for (;;) {
        object.insert(u"segments"_s, segments);
        QByteArray payload = QJsonDocument(object).toJson(QJsonDocument::Compact);
        if (qint64(payload.size()) <= kCapacity || segments.isEmpty())
            return payload;
        // Drops about the share that is too much, at least one segment.
        const qsizetype over = qsizetype((qint64(payload.size()) - kCapacity) * segments.size() / payload.size()) + 1;
        // With 100 segments in 200000 bytes, over is 68968 * 100 / 200000 + 1 = 35, so 65 stay.
        // Segments differ in size, so the loop measures again; the + 1 makes each round shrink the
        // list, so the loop ends.
        const qsizetype keep = std::max<qsizetype>(segments.size() - over, 0);
        while (segments.size() > keep)
            segments.removeLast();
        keptSegments = segments.size();
    }
}

// Closes the descriptor on every way out of the caller, the throws included.
struct Descriptor {
    FileOps& files;
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            files.close(fd);
    }
};

} // namespace live_reserve

// Compares by segment id, then by whole value. With A, B and C saved, and A, a changed B and a new
// D in the transcript, segments becomes B, D and removedSegmentIDs becomes C.
MeetingUnsavedLines MeetingUnsavedLines::of(const MeetingTranscript& transcript, const MeetingTranscript* saved) {
    MeetingUnsavedLines lines;
    lines.sessionID = transcript.sessionID;
    if (!saved) {
        lines.segments = transcript.segments;
        return lines;
    }
    QHash<QUuid, const TranscriptSegment*> onDisk;
    for (const TranscriptSegment& segment : saved->segments)
        onDisk.insert(segment.id, &segment);
    QSet<QUuid> present;
    for (const TranscriptSegment& segment : transcript.segments) {
        present.insert(segment.id);
        const auto found = onDisk.constFind(segment.id);
        if (found == onDisk.cend() || !(**found == segment))
            lines.segments.append(segment);
    }
    for (const TranscriptSegment& segment : saved->segments) {
        if (!present.contains(segment.id))
            lines.removedSegmentIDs.append(segment.id);
    }
    return lines;
}

// The count returned leaves removals out: with one segment changed, one new and one removed it is
// 2. `of` never puts an id in both lists, so the removal does not take away a segment that is
// about to be replaced.
qsizetype MeetingUnsavedLines::applyTo(MeetingTranscript& manifest) const {
    const QSet<QUuid> removed(removedSegmentIDs.cbegin(), removedSegmentIDs.cend());
    manifest.segments.removeIf([&](const TranscriptSegment& segment) { return removed.contains(segment.id); });
    for (const TranscriptSegment& kept : segments) {
        const auto same = std::find_if(manifest.segments.begin(), manifest.segments.end(),
                                       [&](const TranscriptSegment& segment) { return segment.id == kept.id; });
        if (same != manifest.segments.end())
            *same = kept;
        else
            manifest.segments.append(kept);
    }
    return segments.size();
}

QString MeetingLiveTranscriptReserve::pathIn(const QString& folder) {
    return folder + u'/' + kFileName.toString();
}

bool MeetingLiveTranscriptReserve::create(const QString& folder, FileOps& files) {
    const QString path = pathIn(folder);
    const QByteArray native = QFile::encodeName(path);
    const int fd = files.open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        throw PosixError(errno, u"create", path);
    }
    // Written out, not only sized: the later writes find their blocks there.
    const QByteArray zeros(live_reserve::kFileBytes, '\0');
    int failed = live_reserve::writeAllAt(files, fd, 0, zeros.constData(), zeros.size());
    // Some file systems choose blocks only on a flush, so a full disk may first show up here,
    // while the file can still be dropped.
    if (failed == 0 && files.fsync(fd) != 0)
        failed = errno != 0 ? errno : EIO;
    files.close(fd);
    if (failed != 0) {
        // A file left half made would make the next create return false, as if a reserve were
        // ready.
        files.unlink(native.constData());
        throw PosixError(failed, u"write", path);
    }
    return true;
}

MeetingLiveTranscriptReserve::Written MeetingLiveTranscriptReserve::write(const QString& folder,
                                                                          const MeetingUnsavedLines& lines,
                                                                          FileOps& files) {
    const QString path = pathIn(folder);
    // Read access too, since the headers decide where to write. O_NONBLOCK keeps an open from
    // waiting on something like a FIFO; the regular-file check below then refuses it.
    const int fd = files.open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        throw PosixError(errno, u"open", path);
    }
    const live_reserve::Descriptor open{files, fd};
    struct stat info {};
    if (files.fstat(fd, &info) != 0)
        throw PosixError(errno, u"fstat", path);
    // Anything but the whole file as made would need new blocks to write.
    if (!S_ISREG(info.st_mode) || qint64(info.st_size) < live_reserve::kFileBytes)
        throw PosixError(EIO, u"write", path);

    Written written;
    QByteArray payload;
    try {
        payload = live_reserve::encode(lines, written.keptSegments);
    } catch (const StoredJsonError&) {
        throw PosixError(EINVAL, u"write", path);
    }
    // Removed ids count as lines, so holdsLines is true even for a transcript that has only lost
    // segments.
    const quint32 lineCount = quint32(written.keptSegments + lines.removedSegmentIDs.size());
    const std::vector<live_reserve::Slot> slots = live_reserve::slotsNewestFirst(files, fd);
    // The newest header already names this payload: nothing is written or synced, so repeated
    // calls with nothing new do not wear through the sequence or touch the older slot. encode has
    // set keptSegments by now.
    if (!slots.empty() && slots.front().digest == live_reserve::digestOf(payload) &&
        slots.front().length == quint32(payload.size())) {
        written.outcome = WriteOutcome::unchanged;
        return written;
    }
    // With the newest header in slot 1 at sequence 7, the write goes to slot 0 as sequence 8, and
    // slot 1 is not touched. An empty reserve starts at slot 0 with sequence 1.
    const int target = slots.empty() ? 0 : 1 - slots.front().index;
    const quint64 sequence = slots.empty() ? 1 : slots.front().sequence + 1;
    // The lines before the header that names them: until the header is
    // written the slot's old header no longer matches what follows it, so a
    // write cut off anywhere leaves the slot unread, never half read.
    const QByteArray head = live_reserve::header(sequence, payload, lineCount);
    int failed = live_reserve::writeAllAt(files, fd, target * kSlotBytes + kHeaderBytes, payload.constData(),
                                          payload.size());
    if (failed == 0)
        failed = live_reserve::writeAllAt(files, fd, target * kSlotBytes, head.constData(), head.size());
    if (failed != 0)
        throw PosixError(failed, u"write", path);
    // One sync covers both parts. If power fails before it is done, the header may be on disk
    // without its lines; the digest then fails in read, which goes on to the older slot.
    if (files.fsync(fd) != 0)
        throw PosixError(errno, u"fsync", path);
    written.outcome = WriteOutcome::written;
    return written;
}

// Reads headers only, without hashing or parsing the lines. The newest header decides alone: once
// an empty set has been written, the answer is false even if the older slot still holds lines.
bool MeetingLiveTranscriptReserve::holdsLines(const QString& folder, FileOps& files) {
    const int fd = files.open(QFile::encodeName(pathIn(folder)).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const live_reserve::Descriptor open{files, fd};
    const std::vector<live_reserve::Slot> slots = live_reserve::slotsNewestFirst(files, fd);
    return !slots.empty() && slots.front().lineCount > 0;
}

std::optional<MeetingUnsavedLines> MeetingLiveTranscriptReserve::read(const QString& folder, FileOps& files) {
    const int fd = files.open(QFile::encodeName(pathIn(folder)).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    const live_reserve::Descriptor open{files, fd};
    struct stat info {};
    if (files.fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // With sequence 8 in slot 1 and 7 in slot 0, a failed digest on 8 moves on to 7. A file too
    // short for a slot needs no size check here, as readAllAt fails on it.
    for (const live_reserve::Slot& slot : live_reserve::slotsNewestFirst(files, fd)) {
        QByteArray payload(qsizetype(slot.length), '\0');
        if (!live_reserve::readAllAt(files, fd, slot.index * kSlotBytes + kHeaderBytes, payload.data(), payload.size()))
            continue;
        if (live_reserve::digestOf(payload) != slot.digest)
            continue;
        if (std::optional<MeetingUnsavedLines> lines = live_reserve::decode(payload))
            return lines;
    }
    return std::nullopt;
}

void MeetingLiveTranscriptReserve::remove(const QString& folder, FileOps& files) {
    files.unlink(QFile::encodeName(pathIn(folder)).constData());
}
