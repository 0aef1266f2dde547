#include "meeting/capture/SystemAudioTrackWriter.h"

#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Files whose encoder waits until the test opens its gate, so that what the
// writer queues can be seen piling up.
class GatedAudioFileWriters final : public AudioFileWriters {
public:
    explicit GatedAudioFileWriters(std::shared_future<void> gate) : m_gate(std::move(gate)) {}

    std::unique_ptr<AudioFileWriter> create(const QString&, const AudioFileSpec&) override {
        return std::make_unique<Writer>(m_gate);
    }

private:
    class Writer final : public AudioFileWriter {
    public:
        explicit Writer(std::shared_future<void> gate) : m_gate(std::move(gate)) {}
        void write(std::span<const float> samples) override {
            m_gate.wait();
            m_frames += qint64(samples.size()) / SystemAudioTrackWriter::channels;
        }
        void finish() override {}
        qint64 framesWritten() const override { return m_frames; }

    private:
        std::shared_future<void> m_gate;
        qint64 m_frames = 0;
    };

    std::shared_future<void> m_gate;
};

} // namespace

// A restart's silence goes in front of the new stream's first burst; with the
// encoder behind, a long gap must not make the writer skip live sound.
TEST(SystemAudioTrackWriter, aLongRestartGapDoesNotCrowdOutTheLiveSoundAfterIt) {
    std::promise<void> encoderFree;
    GatedAudioFileWriters files(encoderFree.get_future().share());
    SystemAudioTrackWriter writer(files, u"/nowhere/system.m4a"_s);
    ASSERT_TRUE(writer.startWriting());

    constexpr std::int64_t kTenSeconds = 10 * SystemAudioTrackWriter::sampleRate;
    constexpr std::int64_t kSlice = SystemAudioTrackWriter::sampleRate / 100;
    const std::vector<float> silence(std::size_t(kTenSeconds) * 2, 0.0f);
    const std::vector<float> live(std::size_t(kSlice) * 2, 0.25f);
    ASSERT_TRUE(writer.append(silence, kTenSeconds, 2, SystemAudioTrackWriter::sampleRate, true));

    // Live sound is held to its own bound, the silence before it apart.
    const std::int64_t liveSlices = SystemAudioTrackWriter::queueCapacityFrames / kSlice;
    std::int64_t taken = 0;
    for (std::int64_t i = 0; i < liveSlices; ++i)
        taken += writer.append(live, kSlice, 2, SystemAudioTrackWriter::sampleRate) ? 1 : 0;
    EXPECT_EQ(taken, liveSlices);
    EXPECT_FALSE(writer.isReadyForMoreMediaData());
    EXPECT_FALSE(writer.append(live, kSlice, 2, SystemAudioTrackWriter::sampleRate));

    // Another pad waits for the whole queue.
    EXPECT_FALSE(writer.waitUntilReady(std::chrono::duration<double>(0)));
    EXPECT_FALSE(writer.append(silence, kTenSeconds, 2, SystemAudioTrackWriter::sampleRate, true));

    encoderFree.set_value();
    EXPECT_TRUE(writer.waitUntilReady(std::chrono::duration<double>(60)));
    writer.markAsFinished();
    EXPECT_TRUE(runTask(writer.finishWriting(), std::chrono::seconds(60)));
}
