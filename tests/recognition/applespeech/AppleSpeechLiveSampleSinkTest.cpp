/*
 * Checks how the live sample sink gathers capture buffers into blocks on an AnalyzerInputStream,
 * and how the input ends by overflow, by a reader that left or by a close. Apart from the
 * conversion test, the tests call append() as the capture would and next() on the shared stream as
 * the analyser would. They then compare what the stream holds with what the sink counted and
 * reported.
 */
#include "recognition/applespeech/AppleSpeechLiveSampleSink.h"

#include "platform/speech/AnalyzerInputStream.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

// The floats of a 16-bit recording (v / 32768) go back to the very
// integers a file run of it reads, extremes kept in range.
TEST(AppleSpeechLiveSampleSink, convertsFloatSamplesBackToTheSixteenBitsTheyCameFrom) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Samples are scaled by 32768 and rounded to the nearest integer: -1.5e-5 gives about -0.49
    // and becomes 0, while -1.6e-5 gives about -0.52 and becomes -1. A sample of 1.0 would be
    // 32768, one too many for 16 bits, so it is held at 32767. NaN and the infinities become
    // silence, not an extreme.
    const std::pair<float, qint16> cases[] = {{-1.0f, -32768}, {-2.0f, -32768}, {1.5f, 32767},  {1.0f, 32767},
                                               {0.5f, 16384},   {-0.5f, -16384}, {nan, 0},      {inf, 0},
                                               {-inf, 0},       {0.0f, 0},       {-1.5e-5f, 0}, {-1.6e-5f, -1}};
    for (const auto& [sample, expected] : cases) {
        SCOPED_TRACE(sample);
        EXPECT_EQ(AppleSpeechLiveSampleSink::int16Sample(sample), expected);
    }
    // Dividing a 16-bit integer by a power of two is exact in a float, so the way back can be
    // compared for equality.
    for (int value : {-32768, -32767, -12345, -1, 0, 1, 2, 12345, 32767}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(AppleSpeechLiveSampleSink::int16Sample(float(value) / 32768.0f), value);
    }
}

// The capture's 10-ms buffers are gathered into blocks of 0.1 s, so the
// 400 unread blocks the stream holds are 40 s of audio; the 401st block
// stops the input once and says how much the analyser took.
TEST(AppleSpeechLiveSampleSink, theFourHundredAndFirstUnreadBlockStopsTheInputOnce) {
    auto stream = std::make_shared<AnalyzerInputStream>(AppleSpeechLiveSampleSink::kInputLimit);
    QStringList failures;
    std::vector<qint64> heard;
    AppleSpeechLiveSampleSink sink({SpeechAudioFormat::SampleType::float32, 16'000, 1}, stream,
                                   [&](const QString& code, qint64 samples) {
                                       failures.append(code);
                                       heard.push_back(samples);
                                   });
    // At 16,000 samples a second, 160 samples are 10 ms, and ten such buffers make one block of
    // 1600.
    const std::vector<float> buffer(160, 0.5f);
    for (int i = 0; i < 400 * 10; ++i)
        sink.append(buffer);
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(stream->pendingCount(), 400u);
    // Reading one block frees one place, which the next ten buffers fill. The stream is full again
    // without a failure, and 401 blocks, or 641,600 samples, have been heard.
    EXPECT_EQ(stream->next({})->floatSamples.size(), 1600u);
    for (int i = 0; i < 10; ++i)
        sink.append(buffer);
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(sink.heardSamples(), 401 * 1600);
    // The first ten buffers complete a block that finds no room and ends the input. The other ten
    // come after that and must neither report again nor add to the heard samples; the refused
    // block is not counted either.
    for (int i = 0; i < 20; ++i)
        sink.append(buffer);
    EXPECT_EQ(failures, QStringList{u"live_audio_backpressure_overflow"_s});
    EXPECT_EQ(heard, std::vector<qint64>{401 * 1600});
    EXPECT_EQ(sink.inputFailure(), u"live_audio_backpressure_overflow"_s);
    // Finishing the stream keeps the blocks it had already taken, so they can still be read.
    EXPECT_EQ(stream->pendingCount(), 400u);
    EXPECT_TRUE(stream->isFinished());
    // Closing after a failure still returns the failure's code, and wasAccepting tells that the
    // input had ended before the close.
    const AppleSpeechLiveSampleSink::Closing closing = sink.close();
    EXPECT_FALSE(closing.wasAccepting);
    EXPECT_EQ(closing.inputFailure, u"live_audio_backpressure_overflow"_s);
    EXPECT_EQ(sink.heardSamples(), 401 * 1600);
}

// A block at least 0.1 s long goes in as it is; the short rest of the
// last ones goes in at the close.
TEST(AppleSpeechLiveSampleSink, passesLongBlocksOnAtOnceAndTheShortRestAtTheClose) {
    auto stream = std::make_shared<AnalyzerInputStream>(AppleSpeechLiveSampleSink::kInputLimit);
    AppleSpeechLiveSampleSink sink({SpeechAudioFormat::SampleType::int16, 16'000, 1}, stream, {});
    sink.append(std::vector<float>(4000, 0.5f));
    EXPECT_EQ(stream->pendingCount(), 1u);
    // 1000 and 599 samples make 1599, one short of a block, so nothing goes out yet. The next two
    // bring it to 1601, and the block leaves whole instead of being cut at 1600.
    sink.append(std::vector<float>(1000, 0.5f));
    sink.append(std::vector<float>(599, 0.5f));
    EXPECT_EQ(stream->pendingCount(), 1u);
    sink.append(std::vector<float>{0.5f, 0.5f});
    EXPECT_EQ(stream->pendingCount(), 2u);
    sink.append(std::vector<float>(7, -1.0f));
    // Waiting samples are not counted as heard: 4000 + 1601 = 5601. The close sends the last 7,
    // which makes 5608.
    EXPECT_EQ(sink.heardSamples(), 5601);
    EXPECT_TRUE(sink.close().wasAccepting);
    EXPECT_EQ(sink.heardSamples(), 5608);
    // What the analyser has read so far, block by block.
    EXPECT_EQ(sink.takenBlocks(), 0u);
    EXPECT_EQ(stream->next({})->int16Samples.size(), 4000u);
    EXPECT_EQ(sink.takenBlocks(), 1u);
    EXPECT_EQ(stream->next({})->int16Samples.size(), 1601u);
    EXPECT_EQ(sink.takenBlocks(), 2u);
    EXPECT_EQ(stream->next({})->int16Samples, std::vector<qint16>(7, -32768));
    EXPECT_FALSE(stream->next({}).has_value());
}

TEST(AppleSpeechLiveSampleSink, aStreamTheAnalyserStoppedReadingEndsTheInput) {
    auto stream = std::make_shared<AnalyzerInputStream>(AppleSpeechLiveSampleSink::kInputLimit);
    QStringList failures;
    AppleSpeechLiveSampleSink sink({SpeechAudioFormat::SampleType::int16, 16'000, 1}, stream,
                                   [&failures](const QString& code, qint64) { failures.append(code); });
    std::vector<float> block(1600, 0.5f);
    // A last sample unlike the others shows that the block arrives complete and in order.
    block.back() = -1.0f;
    sink.append(block);
    // An empty buffer must not put an empty block on the stream.
    sink.append({});
    EXPECT_EQ(stream->pendingCount(), 1u);
    const std::vector<qint16> taken = stream->next({})->int16Samples;
    ASSERT_EQ(taken.size(), 1600u);
    EXPECT_EQ(taken.front(), 16384);
    EXPECT_EQ(taken.back(), -32768);
    // The reader gives up here. The sink finds out when it next passes a block on, and the second
    // append must not report the same end again.
    stream->terminate();
    sink.append(block);
    sink.append(block);
    EXPECT_EQ(failures, QStringList{u"live_audio_stream_terminated"_s});
}

TEST(AppleSpeechLiveSampleSink, takesNothingAfterItWasClosed) {
    auto stream = std::make_shared<AnalyzerInputStream>(4);
    AppleSpeechLiveSampleSink sink({SpeechAudioFormat::SampleType::float32, 16'000, 1}, stream, {});
    // One sample is far below a block, so it waits in the sink until the close sends it.
    const std::vector<float> block{0.25f};
    sink.append(block);
    EXPECT_EQ(stream->pendingCount(), 0u);
    EXPECT_TRUE(sink.close().wasAccepting);
    // Dropped without a failure: an append that comes after the close is no error.
    sink.append(block);
    EXPECT_EQ(stream->next({})->floatSamples, block);
    EXPECT_FALSE(stream->next({}).has_value());
    EXPECT_FALSE(sink.inputFailure());
}
