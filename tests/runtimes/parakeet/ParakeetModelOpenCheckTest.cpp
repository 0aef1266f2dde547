#include "runtimes/parakeet/ParakeetModelOpenCheck.h"

#include "ParakeetTestFiles.h"
#include "runtimes/parakeet/ParakeetCppModelRuntime.h"
#include "runtimes/parakeet/ParakeetModelFileNames.h"
#include "runtimes/parakeet/ParakeetRuntimeError.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "virevid-model-gen/VirevidModelFiles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace parakeetfiles;

namespace {

QString realChecker() {
    return QStringLiteral(MURMUR_PARAKEET_MODEL_CHECKER);
}

// A checker that does what `body` says instead of opening anything.
QString scriptedChecker(const TempDir& folder, const QString& name, const QByteArray& body) {
    const QString path = folder.file(name);
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n" + body + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

// The checker opens a good file once per state of the file: a second load
// takes the kept outcome, a rewritten file is checked again.
TEST(ParakeetModelOpenCheck, opensAGoodFileOncePerFileState) {
    TempDir folder;
    const std::string path = encoded(folder.file(kParakeetF16ModelFileName.toString()));
    writeParakeetModel(path, ParakeetModelShape::tiny(), kSeed);
    ParakeetModelOpenCheck check(realChecker());
    ParakeetCppModelRuntime runtime(1, &check);

    EXPECT_NE(runtime.makeInitialisedManager(runtime.loadModels(folder.path(), std::nullopt)), nullptr);
    EXPECT_EQ(check.runs(), 1);
    EXPECT_NE(runtime.makeInitialisedManager(runtime.loadModels(folder.path(), std::nullopt)), nullptr);
    EXPECT_EQ(check.runs(), 1);

    writeParakeetModel(path, ParakeetModelShape::tiny(), kSeed + 1);
    EXPECT_NE(runtime.makeInitialisedManager(runtime.loadModels(folder.path(), std::nullopt)), nullptr);
    EXPECT_EQ(check.runs(), 2);
}

// A file the library aborts on ends the checker, not this process.
TEST(ParakeetModelOpenCheck, survivesTheLibraryAbortingOnAFile) {
    TempDir folder;
    const std::string path = encoded(folder.file(u"virevid.bin"_s));
    writeVirevidSpeechModel(path, VirevidSpeechModelShape::tiny(), kSeed);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ParakeetModelOpenCheck check(realChecker());
    try {
        check.requireOpens(QString::fromStdString(path), fd);
        ADD_FAILURE() << "opened";
    } catch (const ParakeetRuntimeError& error) {
        EXPECT_EQ(error.kind(), ParakeetRuntimeError::Kind::modelUnusable);
        EXPECT_TRUE(error.logDetail().contains(u"the library could not open it in a check process"_s));
    }
    ::close(fd);
}

// A checker that refuses or dies refuses the file, and that outcome is kept;
// one that cannot run refuses this load only.
TEST(ParakeetModelOpenCheck, refusesWhatTheCheckerCouldNotOpen) {
    TempDir folder;
    writeParakeetModel(encoded(folder.file(kParakeetF16ModelFileName.toString())), ParakeetModelShape::tiny(), kSeed);
    const struct {
        const char* name;
        QString checker;
        QString why;
        int runsAfterTwoLoads;
    } cases[] = {
        {"refused", scriptedChecker(folder, u"refuses"_s, "exit 1"),
         u"the library could not open it in a check process"_s, 1},
        {"killed", scriptedChecker(folder, u"aborts"_s, "kill -ABRT $$"),
         u"the library could not open it in a check process"_s, 1},
        {"missing", folder.file(u"no-such-checker"_s), u"the model check could not run"_s, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParakeetModelOpenCheck check(c.checker);
        ParakeetCppModelRuntime runtime(1, &check);
        expectModelUnusable(runtime, folder.path(), c.why);
        expectModelUnusable(runtime, folder.path(), c.why);
        EXPECT_EQ(check.runs(), c.runsAfterTwoLoads);
    }
}

// The checker opens the file that was checked, even when the path names
// another (one the library would abort on) by the time it runs.
TEST(ParakeetModelOpenCheck, opensTheCheckedFileNotWhatThePathNamesByThen) {
    TempDir folder;
    const std::string path = encoded(folder.file(kParakeetF16ModelFileName.toString()));
    writeParakeetModel(path, ParakeetModelShape::tiny(), kSeed);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    writeVirevidSpeechModel(path, VirevidSpeechModelShape::tiny(), kSeed);
    ParakeetModelOpenCheck check(realChecker());
    EXPECT_NO_THROW(check.requireOpens(QString::fromStdString(path), fd));
    EXPECT_EQ(check.runs(), 1);
    ::close(fd);
}
