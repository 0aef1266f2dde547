#include "recognition/applespeech/AppleSpeechLiveSampleSink.h"

#include "platform/speech/AnalyzerInputStream.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

TEST(AppleSpeechLiveSampleSink, convertsFloatSamplesToSixteenBitsSymmetrically) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, qint16> cases[] = {{-1.0f, -32767}, {-2.0f, -32767}, {1.5f, 32767}, {1.0f, 32767},
                                               {0.5f, 16384},   {-0.5f, -16384}, {nan, 0},     {inf, 0},
                                               {-inf, 0},       {0.0f, 0}};
    for (const auto& [sample, expected] : cases) {
        SCOPED_TRACE(sample);
        EXPECT_EQ(AppleSpeechLiveSampleSink::int16Sample(sample), expected);
    }
}

TEST(AppleSpeechLiveSampleSink, theFourHundredAndFirstUnreadBufferStopsTheInputOnce) {
    auto stream = std::make_shared<AnalyzerInputStream>(AppleSpeechLiveSampleSink::kInputLimit);
    QStringList failures;
    AppleSpeechLiveSampleSink sink({SpeechAudioFormat::SampleType::float32, 16'000, 1}, stream,
                                   [&failures](const QString& code) { failures.append(code); });
    const std::vector<float> block(160, 0.5f);
    for (int i = 0; i < 400; ++i)
        sink.append(block);
    EXPECT_TRUE(failures.isEmpty());
    sink.append(block);
    sink.append(block);
    EXPECT_EQ(failures, QStringList{u"live_audio_backpressure_overflow"_s});
    EXPECT_EQ(sink.inputFailure(), u"live_audio_backpressure_overflow"_s);
    EXPECT_EQ(stream->pendingCount(), 400u);
    EXPECT_TRUE(stream->isFinished());
    const AppleSpeechLiveSampleSink::Closing closing = sink.close();
    EXPECT_FALSE(closing.wasAccepting);
    EXPECT_EQ(closing.inputFailure, u"live_audio_backpressure_overflow"_s);
}

TEST(AppleSpeechLiveSampleSink, aStreamTheAnalyserStoppedReadingEndsTheInput) {
    auto stream = std::make_shared<AnalyzerInputStream>(AppleSpeechLiveSampleSink::kInputLimit);
    QStringList failures;
    AppleSpeechLiveSampleSink sink({SpeechAudioFormat::SampleType::int16, 16'000, 1}, stream,
                                   [&failures](const QString& code) { failures.append(code); });
    const std::vector<float> block{0.5f, -1.0f};
    sink.append(block);
    sink.append({});
    EXPECT_EQ(stream->pendingCount(), 1u);
    EXPECT_EQ(stream->next({})->int16Samples, (std::vector<qint16>{16384, -32767}));
    stream->terminate();
    sink.append(block);
    sink.append(block);
    EXPECT_EQ(failures, QStringList{u"live_audio_stream_terminated"_s});
}

TEST(AppleSpeechLiveSampleSink, takesNothingAfterItWasClosed) {
    auto stream = std::make_shared<AnalyzerInputStream>(4);
    AppleSpeechLiveSampleSink sink({SpeechAudioFormat::SampleType::float32, 16'000, 1}, stream, {});
    const std::vector<float> block{0.25f};
    sink.append(block);
    EXPECT_TRUE(sink.close().wasAccepting);
    sink.append(block);
    EXPECT_EQ(stream->next({})->floatSamples, block);
    EXPECT_FALSE(stream->next({}).has_value());
    EXPECT_FALSE(sink.inputFailure());
}
