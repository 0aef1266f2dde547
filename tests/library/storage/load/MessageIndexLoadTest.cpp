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

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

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
