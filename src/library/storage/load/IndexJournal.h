#pragma once

#include "library/storage/StorageFailure.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <mutex>
#include <optional>
#include <vector>

class Clock;
class FileOps;

// The note index's journal, "messages.json.journal" beside the index. A save
// of a few changed notes to a large index appends them there (one fsync of a
// few kilobytes) instead of rewriting the whole file (hundreds of megabytes
// and their fsync); a later save writes the index whole again and removes
// the journal. The quit's save and the switch to another library folder
// always leave it whole, so a journal is found at a load only after the
// program was ended without either.
//
// The file: a header line naming the index it was written over (its size,
// modification time and a digest of its first and last 64 KiB), then
// entries. Each entry is the whole new index put together from spans of
// that index, of the journal before the entry and of the entry's own fresh
// rows, with a digest over the entry; the last entry whose digest agrees is
// the index. An entry cut off by a crash before its fsync is ignored with
// whatever follows it, which is what the save that wrote it was told.
// Design notes: docs/design/note-index-journal.md.
namespace IndexJournal {

QString pathFor(const QString& indexFile);

// Whether two statuses are of one file, not written between them.
bool sameUnchangedFile(const struct stat& a, const struct stat& b);

// What a journal was written over.
struct Base {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    QByteArray sample;
    bool operator==(const Base&) const = default;
};
// `head` and `tail` are the index's first and last 64 KiB (less for a
// smaller file; `tail` may overlap `head`).
Base baseOf(const struct stat& info, const QByteArray& head, const QByteArray& tail);
Base baseOfBytes(const struct stat& info, const QByteArray& index);
// The bytes read from `fd` for baseOf; none when the file cannot be read.
std::optional<Base> baseOfFile(int fd, const struct stat& info, FileOps& ops);
constexpr qint64 kSampleBytes = 64 * 1024;

QByteArray header(const Base& base);

// Where a span of the new index comes from.
enum class Source { index = 0, journal = 1, fresh = 2 };
struct Span {
    Source source = Source::index;
    // In the index or the journal: from the file's start; fresh: from the
    // start of the entry's fresh bytes.
    qint64 at = 0;
    qint64 length = 0;
    bool operator==(const Span&) const = default;
};

// An entry to append, and where its fresh bytes start within it.
struct Entry {
    QByteArray bytes;
    qint64 freshAt = 0;
};
// The new index is "[" + the spans joined by commas + "]".
Entry entry(const QByteArray& fresh, const std::vector<Span>& spans);
// The new index's size that `spans` make.
qint64 assembledSize(const std::vector<Span>& spans);

// A journal read back: its base, and the spans of its last intact entry
// with where that entry's fresh bytes lie in the journal.
struct Parsed {
    Base base;
    std::optional<std::vector<Span>> spans;
    qint64 freshAt = 0;
    qsizetype entries = 0;
};
// None when the header is not a journal's.
std::optional<Parsed> parse(const QByteArray& journal);
// The index the parsed journal's last entry makes over `index`; none when
// it names bytes the files do not have.
std::optional<QByteArray> assemble(const Parsed& parsed, const QByteArray& index, const QByteArray& journal);

// What a journal makes of the index it lies beside (`index`, read with the
// status `read`), as a load decides it: the index put together, or why not.
struct Reading {
    enum class Verdict {
        notAJournal,
        // Written over another index than the one beside it.
        otherIndex,
        // No entry intact: no save it holds was ever answered.
        nothingSaved,
        // Its last entry names bytes the files do not have.
        damaged,
        madeIndex,
    };
    Verdict verdict = Verdict::notAJournal;
    // With `madeIndex`.
    QByteArray index;
    qsizetype entries = 0;
};
Reading readOver(const QByteArray& journal, const QByteArray& index, const struct stat& indexStatus);

// At a load: the journal beside `indexFile`, if any, applied to the index
// read (`index`, whose status was `read`). The index is written whole with
// it and the journal removed; `read` then holds the new file's status. When
// that write fails, the index as the journal makes it is given all the same
// and the journal stays (`kept`), so the next save writes both away; `read`
// is then cleared, so no save takes rows from the file. A journal over
// another index (the file was replaced since) is moved aside as
// "messages.json.journal.unapplied-<time>" and nothing is applied. None:
// no journal to apply.
//
// `saves`, when given, is held by the store's saves while they write the
// index or its journal: the new index goes in place under it, and only
// while both files are still as this load read them. A save that came in
// between (the reload reads while the user edits) left them newer than
// what was read: they stay as it left them, and the index is given as the
// journal made it, as when the write fails.
//
// A journal that cannot be examined or read gives `failure` (and no index):
// the index is then not read, as if it could not be read itself.
struct Applied {
    QByteArray index;
    bool kept = false;
    std::optional<StorageFailure> failure;
};
std::optional<Applied> applyAtLoad(const QString& indexFile, const QByteArray& index, struct stat& read, FileOps& ops,
                                   const Clock& clock, std::mutex* saves = nullptr);

} // namespace IndexJournal
