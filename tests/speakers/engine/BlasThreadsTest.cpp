#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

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
        ADD_FAILURE() << "the child did not finish cleanly: " << child.readAllStandardError().toStdString();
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

// A program that reaches OpenBLAS directly and through PocketSphinx loads
// neither at its start, and each at its first call: the product loads the
// serial OpenBLAS alone, and PocketSphinx's base then takes that same build,
// not the one the alternatives system names. No load starts a thread, and
// products run on the caller's thread, with no count in the environment and
// with one asking for several threads.
TEST(BlasThreads, theLoadStartsNoThreadAndProductsRunOnTheCallersThread) {
    QProcessEnvironment three;
    three.insert(u"OPENBLAS_NUM_THREADS"_s, u"3"_s);
    for (const QProcessEnvironment& extra : {QProcessEnvironment(), three}) {
        SCOPED_TRACE(extra.toStringList().join(u' ').toStdString());
        const QMap<QString, QString> seen = blasThreadsChildRun(extra);
        EXPECT_EQ(seen.value(u"threads_at_main"_s), u"1"_s);
        EXPECT_EQ(seen.value(u"loaded_at_main"_s), u"0"_s);
        EXPECT_EQ(seen.value(u"pocketsphinx_after_product"_s), u"0"_s);
        EXPECT_EQ(seen.value(u"blas_folders"_s), u"1"_s);
        EXPECT_EQ(seen.value(u"blas_threads"_s), u"1"_s);
        EXPECT_EQ(seen.value(u"threads_after"_s), u"1"_s);
        // Every element of a 256-square product of ones and halves is 128.
        EXPECT_EQ(seen.value(u"product"_s), u"128,128"_s);
    }
}
