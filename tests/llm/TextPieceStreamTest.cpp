/*
 * Drains a stream of text pieces through a coroutine and compares what came out with what was put
 * in. Both tests use the same reader, which keeps a thrown failure as text beside the pieces read
 * before it, so one result shows order, end and error together. The stream is held by shared
 * pointer because producer and reader use it at the same time.
 */
#include "llm/TextPieceStream.h"

#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

struct StreamRead {
    QStringList pieces;
    QString failure;
};

QCoro::Task<StreamRead> readAll(std::shared_ptr<TextPieceStream> stream) {
    StreamRead read;
    try {
        // The optional is tested, not its text: an empty string still counts as a piece, and only
        // an empty optional ends the loop.
        while (std::optional<QString> piece = co_await stream->next())
            read.pieces.append(*piece);
    } catch (const std::exception& error) {
        read.failure = QString::fromUtf8(error.what());
    }
    co_return read;
}

} // namespace

// A producer on another thread, racing the reader: every piece arrives in
// order, then the end; nothing offered after the end is read.
TEST(TextPieceStream, deliversPiecesFromAnotherThreadInOrder) {
    auto stream = std::make_shared<TextPieceStream>();
    std::thread producer([stream] {
        for (int i = 0; i < 200; ++i)
            stream->yield(QString::number(i));
        stream->finish();
        stream->yield(u"late"_s);
    });
    const StreamRead read = runTask(readAll(stream));
    producer.join();
    ASSERT_EQ(read.pieces.size(), 200);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(read.pieces[i], QString::number(i));
    EXPECT_TRUE(read.failure.isEmpty());
}

TEST(TextPieceStream, failsAfterThePiecesBeforeTheFailure) {
    auto stream = std::make_shared<TextPieceStream>();
    stream->yield(u"one"_s);
    stream->fail(std::make_exception_ptr(std::runtime_error("gone")));
    // Finishing after a failure must not hide it.
    stream->finish();
    const StreamRead read = runTask(readAll(stream));
    EXPECT_EQ(read.pieces, QStringList{u"one"_s});
    EXPECT_EQ(read.failure, u"gone"_s);
    EXPECT_TRUE(runTask(readAll(TextPieceStream::finishedStream())).pieces.isEmpty());
}
