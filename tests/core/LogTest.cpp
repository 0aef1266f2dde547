/*
 * Reads back through LogCapture what logLine writes: a tag given apart is put in brackets, a line
 * without one stays as it is, and lines written by several threads at once arrive whole.
 */
#include "core/Log.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

TEST(Log, writesTaggedAndUntaggedLines) {
    LogCapture capture;
    logLine(u"VirevidState", u"initialization completed");
    logLine(u"VirevidState: Loaded 3");
    EXPECT_EQ(capture.lines(), (QStringList{u"[VirevidState] initialization completed"_s, u"VirevidState: Loaded 3"_s}));
}

TEST(Log, keepsLinesWholeAcrossThreads) {
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                logLine(u"Worker", u"thread=%1 line=%2"_s.arg(t).arg(i));
        });
    }
    for (auto& thread : threads)
        thread.join();
    const QStringList lines = capture.lines();
    // Four threads write 200 lines each, so a lost or split line changes the total. The order
    // between threads is open, so only the start of a line is checked.
    ASSERT_EQ(lines.size(), 800);
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith(u"[Worker] thread=")) << line.toStdString();
}
