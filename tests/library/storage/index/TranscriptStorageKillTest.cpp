#include "library/storage/TranscriptStorage.h"

#include "fakes/core/FakeClock.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "library/storage/load/IndexJournal.h"
#include "support/ChildOutput.h"
#include "support/PrintTo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The index as the next load reads it: the file, with the journal beside it
// applied when there is one over it.
QByteArray indexAsLoaded(const QString& index) {
    QFile file(index);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QFile journalFile(IndexJournal::pathFor(index));
    if (!journalFile.open(QIODevice::ReadOnly))
        return bytes;
    struct stat status {};
    if (::stat(QFile::encodeName(index).constData(), &status) != 0)
        return {};
    // As the load decides it; a journal it would set aside leaves the file.
    IndexJournal::Reading made = IndexJournal::readOver(journalFile.readAll(), bytes, status);
    if (made.verdict == IndexJournal::Reading::Verdict::damaged)
        return {};
    return made.verdict == IndexJournal::Reading::Verdict::madeIndex ? std::move(made.index) : bytes;
}

// A save that returned true survives the process being killed at any moment,
// and whatever that moment is, the index on disk is whole.
void saveAndKill(bool journaled) {
    // Memory-backed where the machine has it: a killed process loses nothing
    // the kernel already holds, so the disk's fsync latency would only slow
    // the rounds down without testing anything more.
    const QDir shared(u"/dev/shm"_s);
    QTemporaryDir home(shared.exists() && QFileInfo(shared.path()).isWritable()
                           ? shared.filePath(u"murmur-index-kill-XXXXXX"_s)
                           : QDir::temp().filePath(u"murmur-index-kill-XXXXXX"_s));
    ASSERT_TRUE(home.isValid());
    const QString library = home.path() + u"/Documents/Murmurscribe"_s;
    ASSERT_TRUE(QDir().mkpath(library));
    const QString index = library + u"/messages.json"_s;

    QProcess child;
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QStringLiteral(INDEX_SAVE_CHILD),
                journaled ? QStringList{library, u"journal"_s} : QStringList{library});
    ASSERT_TRUE(child.waitForStarted(10'000));
    ChildLines lines(child);
    QRandomGenerator random(20261217);
    FakeClock clock;
    QSet<QString> saved;

    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(child.write("g"), 1);
        // Killed somewhere inside one of the saves after the chosen one.
        const int killAfter = 1 + static_cast<int>(random.bounded(3));
        pid_t worker = 0;
        int seen = 0;
        while (worker == 0 || seen < killAfter) {
            const QByteArray line = lines.next();
            ASSERT_FALSE(line.isEmpty()) << "the saving program stopped";
            if (line.startsWith("worker "))
                worker = static_cast<pid_t>(line.mid(7).toLongLong());
            else if (line.startsWith("saved ")) {
                saved.insert(QString::fromLatin1(line.mid(6)));
                ++seen;
            }
        }
        ASSERT_EQ(::kill(worker, SIGKILL), 0);
        // Every line the worker wrote comes before the line of its end.
        for (QByteArray line = lines.next(); line != "done " + QByteArray::number(worker); line = lines.next()) {
            ASSERT_FALSE(line.isEmpty()) << "the saving program stopped";
            if (line.startsWith("saved "))
                saved.insert(QString::fromLatin1(line.mid(6)));
        }

        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(indexAsLoaded(index), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        ASSERT_TRUE(document.isArray());
        QSet<QString> present;
        for (const QJsonValue& row : document.array())
            present.insert(messageFromRow(row.toObject(), clock)->id().toString(QUuid::WithoutBraces).toUpper());
        for (const QString& id : std::as_const(saved))
            ASSERT_TRUE(present.contains(id)) << "lost " << id.toStdString();
    }
    child.closeWriteChannel();
    EXPECT_TRUE(child.waitForFinished(10'000));
    EXPECT_GE(saved.size(), 300);
}

} // namespace

TEST(TranscriptStorageKill, everyReportedSaveSurvivesSigkillAndTheIndexStaysWhole) {
    saveAndKill(false);
}

// The same with the saves appended to the index's journal, and each worker's
// load writing the journal its killed predecessor left into the index.
TEST(TranscriptStorageKill, everyJournaledSaveSurvivesSigkillAndTheLoadMakesTheIndexWhole) {
    saveAndKill(true);
}
