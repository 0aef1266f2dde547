#include "library/storage/load/MessageIndexLoad.h"

#include "fakes/core/FaultInjectingFileOps.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The text of every range, so that a table states the rows as they read.
std::optional<QList<QByteArray>> splitRowTexts(const QByteArray& data) {
    const std::optional<QList<RowByteRange>> ranges = splitTopLevelRows(data);
    if (!ranges)
        return std::nullopt;
    QList<QByteArray> texts;
    for (const RowByteRange& range : *ranges)
        texts.append(data.mid(range.offset, range.length));
    return texts;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST(MessageIndexLoad, splitsAnArrayIntoItsTopLevelRows) {
    using Rows = QList<QByteArray>;
    struct Case {
        const char* name;
        QByteArray data;
        std::optional<Rows> rows;
    };
    const Case cases[] = {
        {"empty array", "[]", Rows{}},
        {"whitespace around rows", " \n[ {\"a\":1} ,\t{\"b\":2}\r\n] ", Rows{"{\"a\":1}", "{\"b\":2}"}},
        {"brackets and commas inside strings", R"([{"t":"a,]}[{"},2])", Rows{R"({"t":"a,]}[{"})", "2"}},
        {"escaped quotes", R"([{"t":"say \"hi\", ok"},3])", Rows{R"({"t":"say \"hi\", ok"})", "3"}},
        {"backslash at the end of a string", R"([{"t":"C:\\"},{"u":"\\\""}])",
         Rows{R"({"t":"C:\\"})", R"({"u":"\\\""})"}},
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

TEST(MessageIndexLoad, rangesPointAtTheRowsInTheGivenBytes) {
    const QByteArray data = "[ 10 , {\"x\":[]} ]";
    EXPECT_EQ(splitTopLevelRows(data), (QList<RowByteRange>{{2, 2}, {7, 8}}));
}

// Only a regular file is read, and never past the size its status gave.
TEST(MessageIndexLoad, readsOnlyRegularFilesAndOnlyUpToTheirSize) {
    TempDir dir;
    const QString regular = dir.file(u"messages.json"_s);
    writeBytes(regular, "[1,2,3]");
    const QString fifo = dir.file(u"fifo.json"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = dir.file(u"device.json"_s);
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
            ASSERT_TRUE(std::holds_alternative<QByteArray>(read))
                << std::get<StorageFailure>(read).summary().toStdString();
            EXPECT_EQ(std::get<QByteArray>(read), *c.content);
        } else {
            ASSERT_TRUE(std::holds_alternative<StorageFailure>(read));
            EXPECT_EQ(std::get<StorageFailure>(read).summary(), c.failure);
            EXPECT_EQ(ops.count(FileOps::Op::read), 0);
        }
        EXPECT_EQ(ops.count(FileOps::Op::open), ops.count(FileOps::Op::close));
    }
}
