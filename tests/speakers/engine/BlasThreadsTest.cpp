#include "speakers/engine/BlasThreads.h"

#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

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

namespace {

// What the child saw, by name, run with the suite's environment less the
// variables OpenBLAS reads its thread count from, plus `extra`.
QMap<QString, QString> blasThreadsChildRun(const QProcessEnvironment& extra) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {u"OPENBLAS_NUM_THREADS"_s, u"GOTO_NUM_THREADS"_s, u"OMP_NUM_THREADS"_s})
        environment.remove(name);
    environment.insert(extra);
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(BLAS_THREADS_CHILD), {});
    QMap<QString, QString> seen;
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        ADD_FAILURE() << "the child did not finish cleanly";
        return seen;
    }
    const QString line = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    for (const QString& field : line.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList pair = field.split(u'=');
        if (pair.size() == 2)
            seen.insert(pair.at(0), pair.at(1));
        else
            ADD_FAILURE() << "unreadable field in: " << line.toStdString();
    }
    return seen;
}

} // namespace

// Without a count OpenBLAS starts its threads at load, as in the program.
TEST(BlasThreads, endsTheThreadsOfTheLoadWhenTheRunNamesNoCountAndStillMultiplies) {
    const QMap<QString, QString> seen = blasThreadsChildRun(QProcessEnvironment());
    const int loaded = seen.value(u"loaded"_s).toInt();
    const int ended = seen.value(u"ended"_s).toInt();
    EXPECT_EQ(ended, loaded - 1);
    EXPECT_EQ(seen.value(u"after"_s).toInt(), 1);
    EXPECT_EQ(seen.value(u"process_after"_s).toInt(), seen.value(u"process_before"_s).toInt() - ended);
    // Every element of a 256-square product of ones and halves is 128.
    EXPECT_EQ(seen.value(u"product"_s), u"128,128"_s);
}

// With the run's own count the threads stay as OpenBLAS made them.
TEST(BlasThreads, leavesTheRunsOwnCountAlone) {
    QProcessEnvironment three;
    three.insert(u"OPENBLAS_NUM_THREADS"_s, u"3"_s);
    const QMap<QString, QString> seen = blasThreadsChildRun(three);
    // OpenBLAS takes at most the CPUs the child may run on.
    const int loaded = seen.value(u"loaded"_s).toInt();
    EXPECT_GE(loaded, 1);
    EXPECT_LE(loaded, 3);
    EXPECT_EQ(seen.value(u"ended"_s), u"0"_s);
    EXPECT_EQ(seen.value(u"after"_s).toInt(), loaded);
    EXPECT_EQ(seen.value(u"process_after"_s), seen.value(u"process_before"_s));
    EXPECT_EQ(seen.value(u"product"_s), u"128,128"_s);
}
