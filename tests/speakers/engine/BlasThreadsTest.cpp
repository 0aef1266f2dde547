#include "speakers/engine/BlasThreads.h"

#include "speakers/engine/Nemotron3Blas.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

int blasTestProcessThreads() {
    return int(QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

// Any of the variables OpenBLAS reads at load is the run's own choice; an
// empty one is no choice, as OpenBLAS reads it.
TEST(BlasThreads, takesTheEnvironmentsCountAsTheRunsChoice) {
    struct Case {
        QString name;
        QString value;
        bool asked;
    };
    const Case cases[] = {
        {u"OPENBLAS_NUM_THREADS"_s, u"4"_s, true}, {u"GOTO_NUM_THREADS"_s, u"2"_s, true},
        {u"OMP_NUM_THREADS"_s, u"8"_s, true},      {u"OPENBLAS_NUM_THREADS"_s, u""_s, false},
        {u"OPENBLAS_VERBOSE"_s, u"2"_s, false},    {u"HOME"_s, u"/tmp"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + "=" + c.value.toStdString());
        QProcessEnvironment environment;
        environment.insert(c.name, c.value);
        EXPECT_EQ(blasThreadCountIsAskedFor(environment), c.asked);
    }
    EXPECT_FALSE(blasThreadCountIsAskedFor(QProcessEnvironment()));
}

// Run in a child without the test suite's own OPENBLAS_NUM_THREADS, so that
// OpenBLAS starts its threads at load as it does in the program.
TEST(BlasThreads, DISABLED_endsTheThreadsOfTheLoadAndStillMultiplies) {
    ASSERT_FALSE(blasThreadCountIsAskedFor(QProcessEnvironment::systemEnvironment()));
    const int loaded = blasThreadCount();
    const int before = blasTestProcessThreads();
    const int ended = releaseBlasThreadsStartedAtLoad();
    EXPECT_EQ(ended, loaded - 1);
    EXPECT_EQ(blasThreadCount(), 1);
    EXPECT_EQ(blasTestProcessThreads(), before - ended);
    // Large enough that OpenBLAS would split it over threads if it had any.
    constexpr int side = 256;
    std::vector<float> a(side * side, 1.0f), b(side * side, 0.5f), c(side * side, 0.0f);
    nemotron3MatrixMultiply(side, side, side, a.data(), b.data(), c.data());
    EXPECT_FLOAT_EQ(c.front(), side * 0.5f);
    EXPECT_FLOAT_EQ(c.back(), side * 0.5f);
    EXPECT_EQ(blasTestProcessThreads(), before - ended);
}

TEST(BlasThreads, endsTheThreadsOfTheLoadWhenTheRunNamesNoCount) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {u"OPENBLAS_NUM_THREADS"_s, u"GOTO_NUM_THREADS"_s, u"OMP_NUM_THREADS"_s})
        environment.remove(name);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_also_run_disabled_tests"_s,
                 u"--gtest_filter=BlasThreads.DISABLED_endsTheThreadsOfTheLoadAndStillMultiplies"_s});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// With the run's own count the threads stay as OpenBLAS made them.
TEST(BlasThreads, leavesTheRunsOwnCountAlone) {
    if (!blasThreadCountIsAskedFor(QProcessEnvironment::systemEnvironment()))
        GTEST_SKIP() << "the environment names no thread count for OpenBLAS";
    const int loaded = blasThreadCount();
    EXPECT_EQ(releaseBlasThreadsStartedAtLoad(), 0);
    EXPECT_EQ(blasThreadCount(), loaded);
}
