/*
 * Checks the steps that turn the bytes of a message index into notes: reading the file, splitting
 * its array into rows, and decoding those rows. The split and the decoding are tested with tables
 * of well-formed and damaged input, and the file reading with injected faults and with paths that
 * are not regular files. Faults and hooks are set on a FaultInjectingFileOps before the call, and
 * its counters are read afterwards. The last test decodes one large input by three routes and
 * requires the same notes from each.
 */
#include "library/storage/load/MessageIndexLoad.h"

#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "library/record/Message.h"
#include "library/record/MessagePersistenceSlot.h"
#include "library/record/MessageRow.h"
#include "library/storage/index/MessageSnapshotEncoder.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The text of every range, so that a table states the rows as they read.
std::optional<QList<QByteArray>> splitRowTexts(const QByteArray& data) {
    // The missing value is passed on rather than turned into an empty list, because "not an array"
    // and "an array without rows" are different answers.
    const std::optional<QList<RowByteRange>> ranges = splitTopLevelRows(data);
    if (!ranges)
        return std::nullopt;
    QList<QByteArray> texts;
    for (const RowByteRange& range : *ranges)
        texts.append(data.mid(range.offset, range.length));
    return texts;
}

// Appends, and creates the file if there is none. A caller that wants exactly these bytes has to
// remove or truncate the file first, while the growing-file case relies on the append. A failed
// assertion here leaves only this helper, not the test.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

// The split finds boundaries and does not validate. Damaged input still gives every row that can
// be made out, and whether the text is valid JSON is decided later in the load.
TEST(MessageIndexLoad, splitsAnArrayIntoItsTopLevelRows) {
    using Rows = QList<QByteArray>;
    struct Case {
        const char* name;
        QByteArray data;
        // No value when the first byte after any whitespace is not an opening bracket; an empty
        // list for an array with no rows.
        std::optional<Rows> rows;
    };
    // A quote after an even run of backslashes ends the string, and one after an odd run does not.
    // In the case with runs of backslashes, four close the first value, while five keep the second
    // open, so its comma and bracket stay inside the row. Empty elements are dropped: [1,,2,]
    // gives just 1 and 2.
    const Case cases[] = {
        {"empty array", "[]", Rows{}},
        {"whitespace around rows", " \n[ {\"a\":1} ,\t{\"b\":2}\r\n] ", Rows{"{\"a\":1}", "{\"b\":2}"}},
        {"brackets and commas inside strings", R"([{"t":"a,]}[{"},2])", Rows{R"({"t":"a,]}[{"})", "2"}},
        {"escaped quotes", R"([{"t":"say \"hi\", ok"},3])", Rows{R"({"t":"say \"hi\", ok"})", "3"}},
        {"backslash at the end of a string", R"([{"t":"C:\\"},{"u":"\\\""}])",
         Rows{R"({"t":"C:\\"})", R"({"u":"\\\""})"}},
        {"runs of backslashes before quotes", R"([{"t":"\\\\","u":"\\\\\",]"},"\"\\",4])",
         Rows{R"({"t":"\\\\","u":"\\\\\",]"})", R"("\"\\")", "4"}},
        {"cut off after a backslash", "[1,\"a\\", Rows{"1", "\"a\\"}},
        {"nesting", R"([{"a":[1,{"b":[2,3]}]},[5,6],{"c":{}}])",
         Rows{R"({"a":[1,{"b":[2,3]}]})", "[5,6]", R"({"c":{}})"}},
        {"bytes that are not UTF-8", "[\"\xff,\xfe\",1]", Rows{"\"\xff,\xfe\"", "1"}},
        {"empty elements", "[1,,2,]", Rows{"1", "2"}},
        {"cut off inside a string", R"([{"a":1},{"b":"x,])", Rows{R"({"a":1})", R"({"b":"x,])"}},
        {"cut off after a comma", "[1,", Rows{"1"}},
        {"cut off inside a nested row", R"([{"a":[1,2)", Rows{R"({"a":[1,2)"}},
        {"a stray brace stays in its row", R"([{"a":1}},2])", Rows{R"({"a":1}})", "2"}},
        {"garbage after the array", "[1,2] xyz ", Rows{"1", "2", "xyz"}},
        {"an empty text", "", std::nullopt},
        {"only whitespace", " \n", std::nullopt},
        {"an object", R"({"a":[1,2]})", std::nullopt},
        {"a string holding an array", R"("[1,2]")", std::nullopt},
        {"text before the array", "x[1]", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitRowTexts(c.data), c.rows);
    }
}

// Offsets count bytes from the start of the data, and the whitespace around a row is left out: 10
// sits at bytes 2 and 3, and the object takes the 8 bytes from 7 to 14.
TEST(MessageIndexLoad, rangesPointAtTheRowsInTheGivenBytes) {
    const QByteArray data = "[ 10 , {\"x\":[]} ]";
    EXPECT_EQ(splitTopLevelRows(data), (QList<RowByteRange>{{2, 2}, {7, 8}}));
}

// The number is padded to twelve digits to fill the last group of the id, so noteRow(7) ends in
// 000000000007 and has the text "note 7". Different numbers give different ids.
QByteArray noteRow(int n) {
    return QStringLiteral(R"({"id":"00000000-0000-0000-0000-%1","text":"note %2","timestamp":"2026-12-16 10:00"})")
        .arg(n, 12, 10, QChar(u'0'))
        .arg(n)
        .toUtf8();
}

// The index is decoded a row at a time, without a tree of the whole file;
// every file still loads as the whole-document parse judged it: a
// well-formed file row by row, a damaged one salvaged around its bad rows.
TEST(MessageIndexLoad, decodesEachFileAsTheWholeDocumentParseJudgesIt) {
    // The brackets balance, so the split sees one complete row. What fails is the depth: 1100
    // levels are more than the 1024 Qt's JSON parser accepts.
    const QByteArray tooDeep = QByteArray(1100, '[') + QByteArray(1100, ']');
    struct Case {
        const char* name;
        QByteArray data;
        // The verdict on the document as a whole, not on what was recovered. A file cut off after
        // its second row is not an array here, yet both of its notes load.
        bool isArray;
        // The start of the reason; empty when the file decoded whole.
        QString failure;
        QStringList texts;
        // Rows that were found but gave no note. Empty elements do not count, since the split
        // never returns them.
        qsizetype quarantined;
    };
    // Rows are numbered from zero and the reason names the first bad one: with a good row followed
    // by two bad ones it starts with "row 1: ", while the quarantined count is 2.
    const Case cases[] = {
        {"rows", '[' + noteRow(1) + ',' + noteRow(2) + ']', true, {}, {u"note 1"_s, u"note 2"_s}, 0},
        {"whitespace around", " \n[ " + noteRow(1) + " ,\t" + noteRow(2) + " ]\r\n", true, {}, {u"note 1"_s, u"note 2"_s}, 0},
        {"no rows", " [ ] ", true, {}, {}, 0},
        {"a row that is no note", '[' + noteRow(1) + R"(,{"id":"x"},7)" + ']', true, u"row 1: "_s, {u"note 1"_s}, 2},
        {"an empty element", '[' + noteRow(1) + ",," + noteRow(2) + ']', false, u"not valid JSON"_s,
         {u"note 1"_s, u"note 2"_s}, 0},
        {"a comma before the end", '[' + noteRow(1) + ",]", false, u"not valid JSON"_s, {u"note 1"_s}, 0},
        {"cut off after a row", '[' + noteRow(1) + ',' + noteRow(2), false, u"not valid JSON"_s,
         {u"note 1"_s, u"note 2"_s}, 0},
        {"text after the array", '[' + noteRow(1) + "] x", false, u"not valid JSON"_s, {u"note 1"_s}, 1},
        {"a row that is not JSON", '[' + noteRow(1) + R"(,{"id":tru},)" + noteRow(3) + ']', false,
         u"not valid JSON"_s, {u"note 1"_s, u"note 3"_s}, 1},
        {"invalid UTF-8 in a row", '[' + noteRow(1) + ",{\"text\":\"\xff\"}]", false, u"not valid JSON"_s,
         {u"note 1"_s}, 1},
        {"a row nested deeper than the parser goes", '[' + noteRow(1) + ',' + tooDeep + ']', false,
         u"not valid JSON"_s, {u"note 1"_s}, 1},
        {"an object", R"({"a":1})", false, u"the top level is not an array"_s, {}, 0},
    };
    TempDir dir;
    FakeClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(u"messages.json"_s);
        // Every case uses the same path and writeBytes appends, so the previous case's bytes have
        // to go first.
        QFile::remove(path);
        writeBytes(path, c.data);
        FaultInjectingFileOps ops;

        IndexFileContents contents = readIndexFile(path, ops, clock, QThread::currentThread(), true);

        EXPECT_EQ(contents.isArray, c.isArray);
        EXPECT_TRUE(contents.decodeFailure.startsWith(c.failure)) << contents.decodeFailure.toStdString();
        // Needed beside the check above, because every string starts with an empty prefix, and an
        // unexpected failure would otherwise pass.
        EXPECT_EQ(contents.decodeFailure.isEmpty(), c.failure.isEmpty());
        QStringList texts;
        if (contents.rows)
            for (const std::shared_ptr<Message>& note : contents.rows->notes) {
                texts.append(note->text());
                // The notes must belong to the thread passed to the load, whichever thread decoded
                // them.
                EXPECT_EQ(note->thread(), QThread::currentThread());
            }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(contents.rows ? contents.rows->quarantinedRows.size() : 0, c.quarantined);
        // Each note keeps its row, encoded, in a buffer the load hands over.
        if (contents.rows)
            for (const std::shared_ptr<Message>& note : contents.rows->notes) {
                // The row refers to a stretch of a shared buffer. That buffer has to be among
                // those the load returns, so that whoever takes the contents gets the bytes behind
                // each reference too.
                const MessageIndexRowRef row = note->persistenceSlot()->row();
                EXPECT_TRUE(std::any_of(contents.rowBuffers.cbegin(), contents.rowBuffers.cend(),
                                        [&row](const auto& buffer) { return buffer.first == row.buffer; }));
                const QByteArray whole =
                    std::get<QByteArray>(MessageSnapshotEncoder::encodeRow(makePersistenceSnapshot(*note)));
                // Kept without the texts, which the note holds.
                EXPECT_LT(row.length, whole.size());
                // Putting the note's own texts back into the shortened row must give exactly the
                // bytes of a fresh encoding, or a save that reuses the row would write something
                // else.
                EXPECT_EQ(MessageSnapshotEncoder::wholeRow(
                              MessageIndexRowSource::of(row, note->text(), note->rawText())),
                          whole);
                // After this load a note carries its encoded row but no snapshot object.
                EXPECT_EQ(note->cachedPersistenceSnapshot(), nullptr);
            }
    }
}

// The file lands in one buffer of the size its status gave: a large index
// is not read in small pieces into a growing buffer.
TEST(MessageIndexLoad, readsTheFileInOneBufferOfItsSize) {
    TempDir dir;
    const QString path = dir.file(u"messages.json"_s);
    // Just over 1 MiB, so reading in small pieces would show in the read count. The content need
    // not be a sensible index, as readWholeFile does not parse it.
    const QByteArray content = '[' + QByteArray(1 << 20, '1') + ']';
    writeBytes(path, content);

    struct Case {
        const char* name;
        std::function<void(FaultInjectingFileOps&)> prepare;
        std::optional<QByteArray> content;
        QString failure;
        // The limit for a whole file is 1, which leaves no room for an extra read to confirm the
        // end. An interrupted read costs a second call.
        int readsAtMost;
    };
    // In the last case the file shrinks to 5 bytes after its size was taken. The first read
    // returns those 5, the second returns nothing and ends the loop, and the result is the shorter
    // content rather than a buffer padded to the old size.
    const Case cases[] = {
        {"whole file", {}, content, {}, 1},
        {"an interrupted read is retried", [](FaultInjectingFileOps& ops) { ops.failNext(FileOps::Op::read, EINTR); },
         content, {}, 2},
        {"a failing read", [](FaultInjectingFileOps& ops) { ops.failNext(FileOps::Op::read, EIO); }, std::nullopt,
         u"posix#EIO"_s, 1},
        {"a file cut short while it is read",
         [&](FaultInjectingFileOps& ops) { ops.runAfter(FileOps::Op::fstat, [&] { ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 5), 0); }); },
         content.left(5), {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied before the append, because an earlier case may have left the file cut to 5
        // bytes.
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 0), 0);
        writeBytes(path, content);
        FaultInjectingFileOps ops;
        if (c.prepare)
            c.prepare(ops);

        const std::variant<QByteArray, StorageFailure> read = readWholeFile(path, ops);

        if (c.content) {
            ASSERT_TRUE(std::holds_alternative<QByteArray>(read));
            EXPECT_EQ(std::get<QByteArray>(read), *c.content);
        } else {
            ASSERT_TRUE(std::holds_alternative<StorageFailure>(read));
            EXPECT_EQ(std::get<StorageFailure>(read).summary(), c.failure);
        }
        EXPECT_LE(ops.count(FileOps::Op::read), c.readsAtMost);
        // Holds for the failing cases too, so an error path that leaves the descriptor open is
        // caught.
        EXPECT_EQ(ops.count(FileOps::Op::open), ops.count(FileOps::Op::close));
    }
}

// Only a regular file is read, and never past the size its status gave.
TEST(MessageIndexLoad, readsOnlyRegularFilesAndOnlyUpToTheirSize) {
    TempDir dir;
    const QString regular = dir.file(u"messages.json"_s);
    writeBytes(regular, "[1,2,3]");
    const QString fifo = dir.file(u"fifo.json"_s);
    // A plain blocking open of a FIFO with no writer waits for one, so a reader that opened it
    // that way would hang here instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = dir.file(u"device.json"_s);
    // Reads from this device never reach an end. The link is followed, so the status describes the
    // device and not the link.
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, device));
    const QString folder = dir.file(u"folder.json"_s);
    ASSERT_TRUE(QDir().mkpath(folder));

    struct Case {
        const char* name;
        QString path;
        std::function<void(FaultInjectingFileOps&)> prepare;
        std::optional<QByteArray> content;
        QString failure;
    };
    // The order of the cases matters: the growing case leaves ",4]" in the shared file, so the
    // plain case has to run before it. The size was taken at 7 bytes, and the read must stop there
    // although the file then has 10. The last case never reads the content, so the longer file
    // does not affect it.
    const Case cases[] = {
        {"regular file", regular, {}, QByteArray("[1,2,3]"), {}},
        {"file that grows while it is read", regular,
         [&](FaultInjectingFileOps& ops) { ops.runAfter(FileOps::Op::fstat, [&] { writeBytes(regular, ",4]"); }); },
         QByteArray("[1,2,3]"), {}},
        {"FIFO", fifo, {}, std::nullopt, u"file#not_regular_file"_s},
        {"link to an endless device", device, {}, std::nullopt, u"file#not_regular_file"_s},
        {"folder", folder, {}, std::nullopt, u"file#not_regular_file"_s},
        {"status call fails", regular, [](FaultInjectingFileOps& ops) { ops.failNext(FileOps::Op::fstat, EIO); },
         std::nullopt, u"posix#EIO"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultInjectingFileOps ops;
        if (c.prepare)
            c.prepare(ops);

        const std::variant<QByteArray, StorageFailure> read = readWholeFile(c.path, ops);

        if (c.content) {
            // The streamed message is evaluated only if the assertion fails, which is when the
            // variant does hold a failure; at any other time this std::get would throw.
            ASSERT_TRUE(std::holds_alternative<QByteArray>(read))
                << std::get<StorageFailure>(read).summary().toStdString();
            EXPECT_EQ(std::get<QByteArray>(read), *c.content);
        } else {
            ASSERT_TRUE(std::holds_alternative<StorageFailure>(read));
            EXPECT_EQ(std::get<StorageFailure>(read).summary(), c.failure);
            // The file must be turned down on its status alone, before any byte is asked for.
            EXPECT_EQ(ops.count(FileOps::Op::read), 0);
        }
        EXPECT_EQ(ops.count(FileOps::Op::open), ops.count(FileOps::Op::close));
    }
}

// Most rows are read straight from their text, the others from Qt's tree of
// the row: a file mixing both, large enough for the pool's slices, loads the
// notes and the quarantined rows the whole-document tree gives.
TEST(MessageIndexLoad, rowsReadFromTheirTextLoadAsTheTreeReadsThem) {
    // Six forms of a row; the first is two adjacent literals that join into one. They mix escapes,
    // a repeated key, an escaped key, a surrogate pair, a text that is a bare number, and an
    // unusual timestamp with a revision written as 2.0.
    const QList<QByteArray> forms{
        R"({"id":"00000000-0000-0000-0000-%1","text":"a \"b\"\n\u00e9 %2","timestamp":"2026-12-16 10:00",)"
        R"("audioFileURLString":"file:\/\/\/a\/%2.wav","createdAt":1766000000.125,"cachedAudioDuration":4})",
        R"({"id":"00000000-0000-0000-0000-%1","text":"first %2","text":"second %2","timestamp":"2026-12-16 10:00"})",
        R"({"id":"00000000-0000-0000-0000-%1","\u0074ext":"escaped key %2","timestamp":"2026-12-16 10:00"})",
        R"({"id":"00000000-0000-0000-0000-%1","text":"\ud83d\ude00 %2","timestamp":"2026-12-16 10:00"})",
        R"({"id":"00000000-0000-0000-0000-%1","text":%2,"timestamp":"2026-12-16 10:00"})",
        R"({"id":"00000000-0000-0000-0000-%1","text":"revision %2","timestamp":"bad","meetingContentRevision":2.0})",
    };
    QByteArray data = "[";
    constexpr int kRows = 9000;
    for (int n = 0; n < kRows; ++n) {
        if (n > 0)
            data += ',';
        // The forms take turns, so any six rows in succession hold all of them, and good and bad
        // rows are mixed throughout the file. Only digits are filled in, so the first arg cannot
        // bring in a new placeholder for the second.
        data += QString::fromUtf8(forms[n % forms.size()]).arg(n, 12, 10, QChar(u'0')).arg(n).toUtf8();
    }
    data += ']';
    TempDir dir;
    const QString path = dir.file(u"messages.json"_s);
    writeBytes(path, data);
    FakeClock clock;
    FaultInjectingFileOps ops;

    const IndexFileContents contents = readIndexFile(path, ops, clock, QThread::currentThread(), true);
    const std::optional<SalvagedMessageRows> tree = salvageMessageRows(data, clock);
    const std::optional<QList<RowByteRange>> ranges = splitTopLevelRows(data);
    // The ranges can be dereferenced because the data begins with an opening bracket, for which
    // the split returns a value.
    const SalvagedMessageRows byRange = salvageRowRanges(data, *ranges, clock);

    ASSERT_TRUE(contents.rows);
    ASSERT_TRUE(tree);
    // The routes create separate Message objects, so they are compared by their encoded rows. This
    // covers every stored field as well as the order of the notes.
    const auto rowsOf = [](const SalvagedMessageRows& rows) {
        QList<QByteArray> encoded;
        for (const std::shared_ptr<Message>& note : rows.notes)
            encoded.append(std::get<QByteArray>(MessageSnapshotEncoder::encodeRow(makePersistenceSnapshot(*note))));
        return encoded;
    };
    // One form in six gives no note: 9000 - 9000 / 6 = 7500. Fixing the number keeps the
    // comparisons below from passing on lists that are equally empty.
    EXPECT_EQ(tree->notes.size(), kRows - kRows / static_cast<int>(forms.size()));
    EXPECT_EQ(rowsOf(*contents.rows), rowsOf(*tree));
    EXPECT_EQ(contents.rows->quarantinedRows, tree->quarantinedRows);
    // The failure reported must be the first by position in the file, even if a later slice
    // finishes sooner.
    EXPECT_EQ(contents.rows->firstFailure, tree->firstFailure);
    EXPECT_EQ(rowsOf(byRange), rowsOf(*tree));
    EXPECT_EQ(byRange.quarantinedRows.size(), tree->quarantinedRows.size());
}
