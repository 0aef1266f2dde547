/*
 * Defines an append-only journal kept beside an index file, so that a save can add a few bytes
 * instead of rewriting the index. A header ties the journal to one state of the index, and each
 * entry after it lists the spans that make up the whole index as of that save. Reading therefore
 * keeps just the last intact entry, checks that the index is still the one named in the header,
 * and joins the spans. At a load the result is written durably over the index before the journal
 * is removed. The writing and the parsing functions share one byte format and must change
 * together.
 */
#include "library/storage/load/IndexJournal.h"

#include "core/Clock.h"
#include "core/DurableFile.h"
#include "core/DurableWriteError.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/PathParts.h"
#include "library/storage/StorageFailure.h"
#include "library/storage/load/MessageIndexLoad.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QLocale>

#include <cerrno>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace IndexJournal {

namespace {

// The trailing space belongs to the magic: the header puts its first number straight after it, and
// parse() cuts exactly this length off before it splits the fields.
constexpr QByteArrayView kMagic = "MURMURSCRIBE-INDEX-JOURNAL 1 ";
// An entry's first line: "E <fresh bytes> <record bytes> <digest>".
constexpr qsizetype kLongestEntryLine = 128;

// Hex digits hold neither a space nor a newline, so the digest can stand as the last field of an
// entry's line.
QByteArray digestOf(QByteArrayView fresh, QByteArrayView record) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(fresh);
    hash.addData(record);
    return hash.result().toHex();
}

// Takes only what QByteArray::number writes for a value from 0 up. toLongLong would also accept
// "+5" and "-0", hence the look at the first character; the empty test has to come before front().
// The bounds checks in parse() count on no value being negative.
std::optional<qint64> number(QByteArrayView text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0 || text.isEmpty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    return value;
}

// Splits at each single space, so "a  b" gives three fields with an empty one in the middle, which
// number() then refuses. The loop runs one step past the last character to close the last field.
// The fields are views into `text` and must not outlive it.
QList<QByteArrayView> fieldsOf(QByteArrayView text) {
    QList<QByteArrayView> fields;
    qsizetype start = 0;
    for (qsizetype n = 0; n <= text.size(); ++n) {
        if (n == text.size() || text[n] == ' ') {
            fields.append(text.sliced(start, n - start));
            start = n + 1;
        }
    }
    return fields;
}

// The line starting at `at`, without its newline; none when there is no
// newline within `longest` bytes.
std::optional<QByteArrayView> lineAt(const QByteArray& bytes, qsizetype at, qsizetype longest) {
    // An append cut off before its newline gives none here, which parse() takes as the end of the
    // entries. The limit is inclusive and leaves the newline out.
    const qsizetype end = bytes.indexOf('\n', at);
    if (end < 0 || end - at > longest)
        return std::nullopt;
    return QByteArrayView(bytes).sliced(at, end - at);
}

} // namespace

QString pathFor(const QString& indexFile) {
    return indexFile + u".journal"_s;
}

// Device and inode tell apart a file renamed over the old one even when both have the same size;
// size and the time in nanoseconds tell a write in place.
bool sameUnchangedFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Hashes only the two ends, so the cost doesn't grow with the index; size and time speak for the
// rest. The time becomes one number: 5 s and 20 ns give 5000000020.
Base baseOf(const struct stat& info, const QByteArray& head, const QByteArray& tail) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(head);
    hash.addData(tail);
    return Base{
        .size = static_cast<qint64>(info.st_size),
        .modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
        .sample = hash.result().toHex(),
    };
}

// Has to sample exactly as baseOfFile() does, or a journal would not match its own index. In an
// index shorter than the sample, head and tail are both the whole of it and are hashed twice.
Base baseOfBytes(const struct stat& info, const QByteArray& index) {
    const qsizetype sample = std::min<qsizetype>(kSampleBytes, index.size());
    return baseOf(info, index.first(sample), index.last(sample));
}

// `info` must be the status of `fd`, as the place of the tail is reckoned from its size. The
// sample is never longer than the file, so that offset cannot go below 0. None when either read
// fails.
std::optional<Base> baseOfFile(int fd, const struct stat& info, FileOps& ops) {
    const qint64 size = info.st_size;
    const qint64 sample = std::min<qint64>(kSampleBytes, size);
    const std::optional<QByteArray> head = readAllAt(ops, fd, 0, sample);
    const std::optional<QByteArray> tail = head ? readAllAt(ops, fd, size - sample, sample) : std::nullopt;
    if (!tail)
        return std::nullopt;
    return baseOf(info, *head, *tail);
}

QByteArray header(const Base& base) {
    return kMagic.toByteArray() + QByteArray::number(base.size) + ' ' + QByteArray::number(base.modifiedNs) + ' ' +
           base.sample + '\n';
}

// Two brackets and a comma between neighbours: spans of 10 and 20 bytes give 2 + 1 + 30 = 33, no
// spans give 2 for "[]". assemble() must produce exactly this many bytes, and parse() compares the
// sum with the total in the record.
qint64 assembledSize(const std::vector<Span>& spans) {
    qint64 size = 2 + (spans.empty() ? 0 : static_cast<qint64>(spans.size()) - 1);
    for (const Span& span : spans)
        size += span.length;
    return size;
}

// The record is "<total> <count>" followed by source, place and length of each span, so two spans
// make eight numbers. The numeric values of Source thereby become part of the format on disk.
// `freshAt` counts from the start of this entry, while the one parse() gives counts from the start
// of the journal.
Entry entry(const QByteArray& fresh, const std::vector<Span>& spans) {
    QByteArray record = QByteArray::number(assembledSize(spans)) + ' ' + QByteArray::number(spans.size());
    for (const Span& span : spans) {
        record += ' ' + QByteArray::number(static_cast<int>(span.source)) + ' ' + QByteArray::number(span.at) + ' ' +
                  QByteArray::number(span.length);
    }
    const QByteArray line = "E " + QByteArray::number(fresh.size()) + ' ' + QByteArray::number(record.size()) + ' ' +
                            digestOf(fresh, record) + '\n';
    Entry made;
    made.freshAt = line.size();
    made.bytes.reserve(line.size() + fresh.size() + record.size() + 1);
    made.bytes += line;
    made.bytes += fresh;
    made.bytes += record;
    made.bytes += '\n';
    return made;
}

// None means the header is not a journal's. A broken entry is no failure: reading stops there and
// what the entries before it gave is kept. Nothing after it is tried, since the start of the next
// entry is known only from the lengths in this one.
std::optional<Parsed> parse(const QByteArray& journal) {
    // A header fits well within the limit: 29 bytes of magic, two numbers of up to 19 digits, a
    // digest of 64 and two spaces make 133.
    const std::optional<QByteArrayView> first = lineAt(journal, 0, 256);
    if (!first || !first->startsWith(kMagic))
        return std::nullopt;
    const QList<QByteArrayView> fields = fieldsOf(first->sliced(kMagic.size()));
    if (fields.size() != 3)
        return std::nullopt;
    const std::optional<qint64> size = number(fields[0]);
    const std::optional<qint64> modified = number(fields[1]);
    if (!size || !modified || fields[2].size() != 64)
        return std::nullopt;
    Parsed parsed;
    parsed.base = {.size = *size, .modifiedNs = *modified, .sample = fields[2].toByteArray()};

    qsizetype at = first->size() + 1;
    while (at < journal.size()) {
        const std::optional<QByteArrayView> line = lineAt(journal, at, kLongestEntryLine);
        if (!line || !line->startsWith("E "))
            break;
        const QList<QByteArrayView> parts = fieldsOf(line->sliced(2));
        if (parts.size() != 3)
            break;
        const std::optional<qint64> freshLength = number(parts[0]);
        const std::optional<qint64> recordLength = number(parts[1]);
        const qint64 freshAt = at + line->size() + 1;
        // Each length is held against the journal's size before the two are added, so the sum
        // cannot overflow. The 1 is the newline that closes the entry; an append that was cut
        // short fails here.
        if (!freshLength || !recordLength || *freshLength > journal.size() || *recordLength > journal.size() ||
            freshAt + *freshLength + *recordLength + 1 > journal.size() ||
            journal.at(freshAt + *freshLength + *recordLength) != '\n')
            break;
        const QByteArrayView fresh = QByteArrayView(journal).sliced(freshAt, *freshLength);
        const QByteArrayView record = QByteArrayView(journal).sliced(freshAt + *freshLength, *recordLength);
        // The lengths may have reached the disk without all the bytes they cover, so the record is
        // not read as numbers until the digest agrees.
        if (digestOf(fresh, record) != parts[2])
            break;
        const QList<QByteArrayView> values = fieldsOf(record);
        if (values.size() < 2)
            break;
        const std::optional<qint64> total = number(values[0]);
        const std::optional<qint64> count = number(values[1]);
        if (!total || !count || values.size() != 2 + 3 * *count)
            break;
        std::vector<Span> spans;
        spans.reserve(static_cast<std::size_t>(*count));
        bool intact = true;
        for (qint64 n = 0; n < *count && intact; ++n) {
            const std::optional<qint64> source = number(values[2 + 3 * n]);
            const std::optional<qint64> spanAt = number(values[3 + 3 * n]);
            const std::optional<qint64> length = number(values[4 + 3 * n]);
            // A span lies in the index, in the journal before this entry, or
            // in this entry's fresh bytes.
            const std::optional<qint64> end =
                !source || !spanAt || !length || *length < 1 ? std::nullopt
                : *source == 0                                ? std::optional<qint64>(parsed.base.size)
                : *source == 1                                ? std::optional<qint64>(at)
                : *source == 2                                ? std::optional<qint64>(*freshLength)
                                                              : std::nullopt;
            // Subtracting from the end avoids the overflow that adding place and length could
            // bring. With an end of 100, a span at 90 may have 10 bytes but not 11. A source other
            // than 0, 1 or 2 has no end, so the cast below only sees values of the enum.
            intact = end && *spanAt <= *end && *length <= *end - *spanAt;
            if (intact)
                spans.push_back({static_cast<Source>(*source), *spanAt, *length});
        }
        // Each row of an index lies in it once: spans that make more than
        // every byte there is (a damaged or made-up entry) name some twice.
        if (!intact || assembledSize(spans) != *total ||
            *total > parsed.base.size + at + *freshLength + 2 + static_cast<qint64>(spans.size()))
            break;
        // Reached only after every check of the entry, so a break above leaves the spans and
        // `freshAt` of the entry before, which belong together.
        parsed.spans = std::move(spans);
        parsed.freshAt = freshAt;
        ++parsed.entries;
        at = freshAt + *freshLength + *recordLength + 1;
    }
    return parsed;
}

// None when no entry was intact or the index has another size than the header says. An entry
// without spans is a valid empty list and gives "[]".
std::optional<QByteArray> assemble(const Parsed& parsed, const QByteArray& index, const QByteArray& journal) {
    if (!parsed.spans || index.size() != parsed.base.size)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(assembledSize(*parsed.spans)));
    bytes += '[';
    bool firstSpan = true;
    for (const Span& span : *parsed.spans) {
        const QByteArray& from = span.source == Source::index ? index : journal;
        // Places in fresh bytes count from where the last entry's fresh bytes start: 5 with
        // `freshAt` 300 is byte 305 of the journal. Places in the journal are absolute already.
        const qint64 at = span.source == Source::fresh ? parsed.freshAt + span.at : span.at;
        if (at + span.length > from.size())
            return std::nullopt;
        if (!std::exchange(firstSpan, false))
            bytes += ',';
        bytes += QByteArrayView(from).sliced(at, span.length);
    }
    bytes += ']';
    return bytes;
}

// When parse() refuses the journal, the verdict stays as Reading starts out.
Reading readOver(const QByteArray& journal, const QByteArray& index, const struct stat& indexStatus) {
    Reading reading;
    const std::optional<Parsed> parsed = parse(journal);
    if (!parsed)
        return reading;
    reading.entries = parsed->entries;
    // Compared before the spans are looked at: a journal of another index is then set aside even
    // when it has no intact entry, while `nothingSaved` lets the load delete it.
    if (parsed->base != baseOfBytes(indexStatus, index)) {
        reading.verdict = Reading::Verdict::otherIndex;
    } else if (!parsed->spans) {
        reading.verdict = Reading::Verdict::nothingSaved;
    } else if (std::optional<QByteArray> made = assemble(*parsed, index, journal)) {
        reading.verdict = Reading::Verdict::madeIndex;
        reading.index = std::move(*made);
    } else {
        reading.verdict = Reading::Verdict::damaged;
    }
    return reading;
}

// None tells the caller to go on with the index as it read it. A result with a failure means that
// index must not be used; otherwise the result holds the index to use, and its flag says whether
// the journal was left on disk. `read` comes in as the status of the index when it was read and
// goes out as that of the file written, or zeroed when no file is known to hold the returned
// bytes.
std::optional<Applied> applyAtLoad(const QString& indexFile, const QByteArray& index, struct stat& read, FileOps& ops,
                                   const Clock& clock, std::mutex* saves) {
    const QString path = pathFor(indexFile);
    const QByteArray encodedPath = QFile::encodeName(path);
    // The journal holds answered saves: the index is never read without it.
    const auto unreadable = [](QStringView step, StorageFailure failure) {
        logLine(u"TranscriptStorage: the index journal cannot be %1 (%2); the index is not read without it"_s.arg(
            step, failure.summary()));
        Applied applied;
        applied.failure = std::move(failure);
        return applied;
    };
    struct stat info {};
    // lstat does not follow a symbolic link, so a link at this path is set aside below as not a
    // regular file. No journal at all is the plain case and ends here.
    if (ops.lstat(encodedPath.constData(), &info) != 0) {
        if (errno != ENOENT)
            return unreadable(u"examined", StorageFailure::posix(errno));
        return std::nullopt;
    }
    // Never removed unread: whatever is kept there that this load cannot
    // apply is moved aside with its contents.
    const auto setAside = [&](const QString& why) {
        const QDateTime now =
            QDateTime::fromMSecsSinceEpoch(qRound64(clock.nowSeconds() * 1000.0)).toLocalTime();
        const QString aside = path + u".unapplied-"_s + QLocale::c().toString(now, u"yyyyMMdd-HHmmss"_s);
        // The name is only as fine as a second, so two set aside within one would collide; the
        // rename then fails rather than overwrite the earlier one, and the journal stays where it
        // is.
        if (ops.renameNoReplace(encodedPath.constData(), QFile::encodeName(aside).constData()) == 0)
            logLine(u"TranscriptStorage: Set the index journal aside as %1 (%2)"_s.arg(PathParts::fileNameOf(aside), why));
        else
            logLine(u"TranscriptStorage: the index journal (%1) could not be set aside (%2); it is left in place"_s.arg(
                why, QString::fromLocal8Bit(std::strerror(errno))));
    };
    if (!S_ISREG(info.st_mode)) {
        setAside(u"not a regular file"_s);
        return std::nullopt;
    }
    struct stat journalStatus {};
    const std::variant<QByteArray, StorageFailure> journalRead = readWholeFile(path, ops, journalStatus);
    if (const StorageFailure* failure = std::get_if<StorageFailure>(&journalRead))
        return unreadable(u"read", *failure);
    Reading made = readOver(std::get<QByteArray>(journalRead), index, read);
    switch (made.verdict) {
    case Reading::Verdict::notAJournal:
        setAside(u"not a journal"_s);
        return std::nullopt;
    case Reading::Verdict::otherIndex:
        setAside(u"written over another messages.json"_s);
        return std::nullopt;
    case Reading::Verdict::nothingSaved:
        ops.unlink(encodedPath.constData());
        return std::nullopt;
    case Reading::Verdict::damaged:
        setAside(u"names bytes messages.json does not have"_s);
        return std::nullopt;
    case Reading::Verdict::madeIndex:
        break;
    }
    // A reference into `made`, whose bytes are moved out only in the return statements, after the
    // last write from here.
    const QByteArray& assembled = made.index;
    // The new index is written and synced first; the saves' lock is then
    // held from the last look at both files, through the rename, until the
    // journal is gone, so that no save writes either file in between.
    std::unique_lock<std::mutex> held;
    bool savedMeanwhile = false;
    const DurableFileContent content = [&](int fd) {
        if (!writeAllTo(ops, fd, assembled.constData(), static_cast<std::size_t>(assembled.size())) ||
            ops.fsync(fd) != 0)
            return false;
        // The lock is taken after the slow write and sync, so a save waits only for the short
        // rest. `held` belongs to the function, not to this lambda, and so keeps the lock until
        // the return. Without `saves` nothing is locked.
        if (saves)
            held = std::unique_lock(*saves);
        struct stat now {};
        // A file that is gone counts as changed too. An append made since the journal was read
        // shows in its size; going on would delete that save along with the journal.
        savedMeanwhile = ops.stat(QFile::encodeName(indexFile).constData(), &now) != 0 ||
                         !sameUnchangedFile(now, read) || ops.lstat(encodedPath.constData(), &now) != 0 ||
                         !sameUnchangedFile(now, journalStatus);
        // False calls the replacement off, and the flag lets the handler below tell this from a
        // write that failed.
        return !savedMeanwhile;
    };
    try {
        double syncSeconds = 0;
        writeFileDurably(indexFile, content, ops, clock, syncSeconds);
    } catch (const DurableWriteError& error) {
        if (savedMeanwhile)
            logLine(u"TranscriptStorage: messages.json was saved while its journal was being written into it; both "
                    u"are left as that save left them"_s);
        else
            logLine(u"TranscriptStorage: messages.json could not be written with its journal (%1); the journal is "
                    u"kept until the next save"_s.arg(StorageFailure::fromDurableWriteError(error).summary()));
        // The caller still gets the assembled index, but the file on disk lacks the journal's
        // changes, so its status must not vouch for these bytes.
        read = {};
        return Applied{std::move(made.index), true, std::nullopt};
    }
    // Taken under the same lock as the rename, so it describes the file just written and not a
    // later save's.
    if (ops.stat(QFile::encodeName(indexFile).constData(), &read) != 0)
        read = {};
    // Only now that the new index is in place: removing the journal first would lose its saves if
    // the process ended in between. The other way round, a leftover journal merely fails to match
    // the new index.
    ops.unlink(encodedPath.constData());
    try {
        fsyncDirectory(PathParts::parentFolder(indexFile), ops);
    } catch (const DurableWriteError&) {
        // The index holds the journal's saves; a journal that comes back
        // after a power loss no longer matches it and is set aside.
    }
    logLine(u"TranscriptStorage: Wrote messages.json with its journal's %1 save(s)"_s.arg(made.entries));
    return Applied{std::move(made.index), false, std::nullopt};
}

} // namespace IndexJournal
