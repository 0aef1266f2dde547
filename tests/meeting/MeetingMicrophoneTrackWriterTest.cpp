/*
 * Drives the microphone track writer over an in-memory sink that counts frames and over the real
 * WAV sink with injected file faults. Tests enqueue buffers or silence pads under an owner; the
 * writer passes them to its sink in queue order and reports outcomes through callbacks. Most
 * callbacks fulfil a promise, so a test blocks on the future before it looks at what was written.
 * A sink has to be opened and an owner requested before anything is enqueued. The last test covers
 * the journal change made for a close still open at Stop.
 */
#include "meeting/capture/MeetingMicrophoneTrackWriter.h"

#include "core/PosixError.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "library/media/MeetingTrackInspection.h"
#include "library/media/WavFileProbe.h"
#include "meeting/capture/MeetingCaptureStopResult.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using Writer = MeetingMicrophoneTrackWriter;
using Owner = Writer::Owner;
using WriteResult = Writer::WriteResult;

namespace {

// Buffers and pads are enqueued under this owner throughout; a test that wants it abandoned
// requests Owner{1, 2}, which differs in the second number alone.
constexpr Owner kOwner{1, 1};

// Records the frame count of every write; can fail the n-th write and hold
// the queue inside a write until the test lets it go.
class RecordingSink final : public MeetingMicrophoneAudioSink {
public:
    // Held by shared_ptr from both sides, so a test can still read it after the writer has
    // destroyed the sink. The sink touches these fields only under lock; tests set failWrite and
    // holdFirst without it, before they enqueue anything.
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<qint64> writes;
        // Compared with the number of recorded writes, so 1 fails the second write. -1 matches no
        // count and fails nothing.
        int failWrite = -1;
        bool holdFirst = false;
        bool holding = false;
        bool released = false;
        bool destroyed = false;
        // Blocks the sink's destructor instead of a write, which keeps a close pending.
        bool holdDestruction = false;
    };

    explicit RecordingSink(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    // destroyed is set after any hold has ended, so a test that sees it true knows the sink was
    // let go.
    ~RecordingSink() override {
        std::unique_lock lock(m_shared->lock);
        if (m_shared->holdDestruction) {
            m_shared->holding = true;
            m_shared->changed.notify_all();
            m_shared->changed.wait(lock, [this] { return m_shared->released; });
        }
        m_shared->destroyed = true;
    }
    void write(std::span<const float> frames) override {
        std::unique_lock lock(m_shared->lock);
        if (m_shared->holdFirst) {
            // Cleared before the wait, so that one write is held and the later ones pass straight
            // through.
            m_shared->holdFirst = false;
            m_shared->holding = true;
            m_shared->changed.notify_all();
            m_shared->changed.wait(lock, [this] { return m_shared->released; });
            // Both flags go back to false, or a second hold in the same test would run through on
            // the old release.
            m_shared->released = false;
            m_shared->holding = false;
        }
        if (int(m_shared->writes.size()) == m_shared->failWrite) {
            // A failed write records nothing, so the count stays the same; without this reset the
            // next write would match it and fail as well.
            m_shared->failWrite = -1;
            throw PosixError(EIO, u"write", u"mic.wav"_s);
        }
        m_shared->writes.push_back(qint64(frames.size()));
    }

private:
    std::shared_ptr<Shared> m_shared;
};

class MeetingMicrophoneTrackWriterTest : public ::testing::Test {
protected:
    // The members are already constructed when this body runs. Each fixture test therefore starts
    // with an open sink and kOwner as the current owner.
    MeetingMicrophoneTrackWriterTest() {
        token = writer.open(std::make_unique<RecordingSink>(sink));
        writer.requestOwner(kOwner);
    }

    // Returns once the sink is blocked inside a write or its destructor. What a test enqueues
    // after that is sure to still be queued when it goes on to stop, replace or abandon. The
    // predicate covers a notification sent before the wait began.
    void waitUntilHeld() {
        std::unique_lock lock(sink->lock);
        sink->changed.wait(lock, [this] { return sink->holding; });
    }
    void release() {
        std::lock_guard lock(sink->lock);
        sink->released = true;
        sink->changed.notify_all();
    }
    std::vector<qint64> writes() {
        std::lock_guard lock(sink->lock);
        return sink->writes;
    }

    // Declared before writer, so it exists when the constructor body hands it to the first
    // RecordingSink.
    std::shared_ptr<RecordingSink::Shared> sink = std::make_shared<RecordingSink::Shared>();
    // The number is the largest pad chunk in frames, 10 s at 16,000 frames per second.
    Writer writer{u"test.meeting-mic.writer"_s, 160'000};
    Writer::SinkToken token;
    LogCapture log;
};

} // namespace

// The pad is cut at the chunk size: 400,000 frames leave 240,000 after the first chunk and 80,000
// after the second, which go out as a short last one.
TEST_F(MeetingMicrophoneTrackWriterTest, writesAPadInChunksAndReportsItsTotal) {
    std::vector<qint64> progress;
    std::promise<qint64> total;
    ASSERT_TRUE(writer.enqueueSilencePad(
        400'000, kOwner, [&](qint64 chunk) { progress.push_back(chunk); },
        [&](qint64 written) { total.set_value(written); }));
    EXPECT_EQ(total.get_future().get(), 400'000);
    // progress is filled without a lock. Waiting for the total first puts every chunk callback
    // before this read.
    EXPECT_EQ(progress, (std::vector<qint64>{160'000, 160'000, 80'000}));
    EXPECT_EQ(writes(), progress);
}

TEST_F(MeetingMicrophoneTrackWriterTest, aFailedPadChunkEndsThePadWithOneLogLine) {
    // The first chunk is recorded, then the second finds a count of 1 and throws.
    sink->failWrite = 1;
    std::promise<qint64> total;
    ASSERT_TRUE(writer.enqueueSilencePad(400'000, kOwner, {}, [&](qint64 written) { total.set_value(written); }));
    // The total counts the frames that reached the sink, not the frames asked for.
    EXPECT_EQ(total.get_future().get(), 160'000);
    EXPECT_EQ(writes(), std::vector<qint64>{160'000});
    EXPECT_EQ(log.countStartingWith(u"[MicCapture] ⚠️ Silence pad write failed after 160000 frames: "_s), 1);
    // The buffer after the pad is still written, behind the pad's rest: the
    // silence keeps it at its own time.
    std::promise<WriteResult> next;
    writer.enqueueWrite(std::vector<float>(4096), kOwner, [&](WriteResult result) { next.set_value(result); });
    EXPECT_EQ(next.get_future().get(), WriteResult::written);
    // 400,000 less the 160,000 written leaves 240,000 frames owed. They go out as 160,000 and
    // 80,000, cut at the same chunk size, and only then come the 4096 frames of the buffer.
    EXPECT_EQ(writes(), (std::vector<qint64>{160'000, 160'000, 80'000, 4096}));
}

TEST_F(MeetingMicrophoneTrackWriterTest, aStopRefusesNewBuffersButLetsQueuedPadChunksFinish) {
    sink->holdFirst = true;
    writer.enqueueWrite(std::vector<float>(100), kOwner, {});
    waitUntilHeld();
    std::promise<qint64> total;
    // Enqueued while the first write is held, so both 160,000-frame chunks are still waiting when
    // the stop arrives.
    ASSERT_TRUE(writer.enqueueSilencePad(320'000, kOwner, {}, [&](qint64 written) { total.set_value(written); }));
    writer.stop(kOwner.generation);
    // The refusal is known at once from the returned admission, which also names the generation
    // that was stopped.
    const Writer::Admission refused = writer.enqueueWrite(std::vector<float>(100), kOwner, {});
    EXPECT_FALSE(refused.admitted);
    EXPECT_EQ(refused.lastStoppedGeneration, 1);
    EXPECT_FALSE(writer.enqueueSilencePad(10, kOwner, {}, {}));
    // A stop closes the door to new work but does not withdraw the owner, unlike requestOwner with
    // another owner in the next test.
    EXPECT_TRUE(writer.isAdmitted(kOwner));
    release();
    EXPECT_EQ(total.get_future().get(), 320'000);
    EXPECT_EQ(writes(), (std::vector<qint64>{100, 160'000, 160'000}));
}

TEST_F(MeetingMicrophoneTrackWriterTest, anAbandonedSegmentStopsItsRemainingPadChunks) {
    sink->holdFirst = true;
    writer.enqueueWrite(std::vector<float>(100), kOwner, {});
    waitUntilHeld();
    std::promise<qint64> total;
    ASSERT_TRUE(writer.enqueueSilencePad(320'000, kOwner, {}, [&](qint64 written) { total.set_value(written); }));
    // kOwner stops being the current owner while its two chunks are still queued. They are
    // dropped, yet the pad still completes and reports a total of 0, so whoever waits for it is
    // not left hanging.
    writer.requestOwner(Owner{1, 2});
    release();
    EXPECT_EQ(total.get_future().get(), 0);
    // The 100 frames were already inside the sink when the owner changed, so they are kept.
    EXPECT_EQ(writes(), std::vector<qint64>{100});
}

TEST_F(MeetingMicrophoneTrackWriterTest, aBufferAdmittedBeforeTheCloseIsWrittenAndNoneAfter) {
    std::promise<WriteResult> before;
    ASSERT_TRUE(writer.enqueueWrite(std::vector<float>(512), kOwner, [&](WriteResult r) { before.set_value(r); })
                    .admitted);
    // The close queues behind the buffer admitted above. From this call on new buffers are
    // refused, even if the file is not closed yet.
    const auto closed = writer.close(token);
    EXPECT_FALSE(writer.enqueueWrite(std::vector<float>(512), kOwner, {}).admitted);
    EXPECT_EQ(before.get_future().get(), WriteResult::written);
    // isClosed() turns true only once the sink is gone, which the destroyed flag below confirms.
    ASSERT_TRUE(spinUntil([&] { return closed->isClosed(); }));
    std::lock_guard lock(sink->lock);
    EXPECT_TRUE(sink->destroyed);
    EXPECT_EQ(sink->writes, std::vector<qint64>{512});
}

// The buffers hold 1, 2 and 3 frames, so that each write can be told by its size.
TEST_F(MeetingMicrophoneTrackWriterTest, aNewFileReplacesTheOldOneAfterTheBuffersQueuedForIt) {
    sink->holdFirst = true;
    writer.enqueueWrite(std::vector<float>(1), kOwner, {});
    waitUntilHeld();
    writer.enqueueWrite(std::vector<float>(2), kOwner, {});
    const auto next = std::make_shared<RecordingSink::Shared>();
    // The fixture's open was the first on this writer, so this one gets token 2. The old sink is
    // still held at this point: opening does not wait for it.
    EXPECT_EQ(writer.open(std::make_unique<RecordingSink>(next)).value, 2);
    std::promise<WriteResult> after;
    writer.enqueueWrite(std::vector<float>(3), kOwner, [&](WriteResult r) { after.set_value(r); });
    release();
    EXPECT_EQ(after.get_future().get(), WriteResult::written);
    EXPECT_EQ(writes(), (std::vector<qint64>{1, 2}));
    {
        std::lock_guard lock(sink->lock);
        // By the time the new file's first buffer is reported written, the old sink has been
        // destroyed, after taking the buffer of 2 frames.
        EXPECT_TRUE(sink->destroyed);
    }
    std::lock_guard lock(next->lock);
    EXPECT_EQ(next->writes, std::vector<qint64>{3});
}

TEST_F(MeetingMicrophoneTrackWriterTest, waitingForACloseEndsAtTheCloseOrAtTheTimeOut) {
    FakeClock clock;
    {
        std::lock_guard lock(sink->lock);
        sink->holdDestruction = true;
    }
    // The close is carried out by destroying the sink, which blocks on holdDestruction. Waiting
    // until it is held makes sure that the close has begun and cannot finish.
    const auto closing = writer.close(token);
    waitUntilHeld();
    RunningTask<bool> wait(Writer::waitForClose(closing, clock, 3.0));
    clock.advance(2.9);
    // Lets posted events run, so that a wait ending too early at 2.9 s would show here.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(wait.done());
    // The clock now stands at 3.1 s, past the limit of 3.0 s, and the wait ends with false.
    clock.advance(0.2);
    ASSERT_TRUE(spinUntil([&] { return wait.done(); }));
    EXPECT_FALSE(wait.result());
    EXPECT_FALSE(closing->isClosed());
    // The close was not interrupted: it completes once the file lets go.
    release();
    ASSERT_TRUE(spinUntil([&] { return closing->isClosed(); }));
    // The clock is not moved this time: a wait for a finished close ends by itself with true.
    EXPECT_TRUE(runTask(Writer::waitForClose(closing, clock, 3.0)));
}

TEST(MeetingMicrophoneTrackWriter, aPadChunkSizeOfZeroWritesOneFrameAtATime) {
    auto sink = std::make_shared<RecordingSink::Shared>();
    Writer writer(u"test.meeting-mic.writer"_s, 0);
    // Zero is raised to 1, since a chunk of no frames would never bring a pad nearer to its end.
    EXPECT_EQ(writer.padChunkFrames(), 1);
    writer.open(std::make_unique<RecordingSink>(sink));
    writer.requestOwner(kOwner);
    std::promise<qint64> total;
    ASSERT_TRUE(writer.enqueueSilencePad(3, kOwner, {}, [&](qint64 written) { total.set_value(written); }));
    EXPECT_EQ(total.get_future().get(), 3);
    std::lock_guard lock(sink->lock);
    EXPECT_EQ(sink->writes, (std::vector<qint64>{1, 1, 1}));
}

namespace {

// Reads one little-endian size from the WAV header: offset 4 holds the RIFF size and offset 40 the
// data size, both in bytes. A file that cannot be opened, or is too short, gives 0.
quint32 sizeFieldAt(const QString& path, qint64 offset) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return 0;
    const QByteArray bytes = file.read(4);
    return bytes.size() == 4 ? qFromLittleEndian<quint32>(bytes.constData()) : 0;
}

// Neighbouring frames differ by a millionth, so a value read back tells which buffer it came from
// and its place in it.
std::vector<float> ramp(size_t frames, float from) {
    std::vector<float> values(frames);
    for (size_t i = 0; i < frames; ++i)
        values[i] = from + float(i) * 1e-6F;
    return values;
}

} // namespace

// The file on disk at any moment is what a kill would leave behind.
TEST(MeetingMicrophoneFileSink, syncsItsSizesEveryFiveSecondsSoAKillLosesNoMore) {
    TempDir folder;
    FaultInjectingFileOps files;
    const QString path = folder.file(u"mic.wav"_s);
    auto sink = MeetingMicrophoneFileSink::create(path, files);
    // One frame short of 80,000, which is 5 s at 16,000 frames per second, so no sync is due yet.
    sink->write(ramp(79'999, 0));
    EXPECT_EQ(files.count(FileOps::Op::fsync), 0);
    EXPECT_EQ(sizeFieldAt(path, 40), 0U);
    // The frames themselves are in the file already.
    EXPECT_EQ(QFileInfo(path).size(), 44 + 79'999 * 4);
    // This single frame completes the 5 s and brings on the sync, which also updates both sizes in
    // the header.
    sink->write(ramp(1, 0));
    EXPECT_EQ(files.count(FileOps::Op::fsync), 1);
    EXPECT_EQ(sizeFieldAt(path, 40), 80'000U * 4);
    // The RIFF size leaves out its own 8 bytes of tag and length, so it is the data plus 36 of the
    // 44 header bytes: 320,036 here.
    EXPECT_EQ(sizeFieldAt(path, 4), 80'000U * 4 + 36);
    // 2.5 s more, half of the next interval: the frames are appended but the header still names
    // 80,000.
    sink->write(ramp(40'000, 0));
    EXPECT_EQ(files.count(FileOps::Op::fsync), 1);
    // A killed writer leaves a file whose header names 5 s; the repair reads all of it.
    const std::optional<MeetingTrackInfo> killed = inspectMeetingTrackFile(path, false, files, WavFileProbe());
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->sampleRate, 16'000);
    EXPECT_GE(killed->frameCount, 80'000);

    // Destroying the sink finishes the file: the sizes are brought up to 120,000 frames and synced
    // without waiting for the interval.
    sink.reset();
    EXPECT_EQ(files.count(FileOps::Op::fsync), 2);
    const std::optional<MeetingTrackInfo> closed = inspectMeetingTrackFile(path, false, files, WavFileProbe());
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->frameCount, 120'000);
    EXPECT_EQ(sizeFieldAt(path, 40), 120'000U * 4);
}

TEST(MeetingMicrophoneFileSink, aFailedWriteLeavesTheFileAtItsLastWholeBuffer) {
    TempDir folder;
    FaultInjectingFileOps files;
    const QString path = folder.file(u"mic.wav"_s);
    auto sink = MeetingMicrophoneFileSink::create(path, files);
    sink->write(ramp(1000, 0.25F));
    // Half of the next buffer reaches the disk, then the disk is full.
    files.limitWriteSize(2000);
    // A buffer of 1000 frames takes 4000 bytes, so the 2000-byte limit splits it: the first part
    // goes through and the second meets the full disk.
    files.failNext(FileOps::Op::write, ENOSPC, 1);
    EXPECT_THROW(sink->write(ramp(1000, 0.5F)), PosixError);
    files.limitWriteSize(0);
    // The sink stays usable after the exception, and this buffer starts where the failed one had
    // started.
    sink->write(ramp(1000, 0.75F));
    sink.reset();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Two whole buffers remain, 8044 bytes with the header. The sink itself leaves no gap for the
    // lost buffer; filling it with silence is done by the writer above it.
    ASSERT_EQ(bytes.size(), 44 + 2000 * 4);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 40), 2000U * 4);
    float first = 0;
    float second = 0;
    // Frame 999 is the last of the first buffer and frame 1000 the first of the third. A value
    // near 0.5 would be a leftover of the failed write.
    std::memcpy(&first, bytes.constData() + 44 + 999 * 4, 4);
    std::memcpy(&second, bytes.constData() + 44 + 1000 * 4, 4);
    EXPECT_FLOAT_EQ(first, 0.25F + 999e-6F);
    EXPECT_FLOAT_EQ(second, 0.75F);
}

// Whatever the umask lets through, the track is readable by its owner only.
TEST(MeetingMicrophoneFileSink, createsTheTrackForItsOwnerOnly) {
    TempDir folder;
    FaultInjectingFileOps files;
    const QString path = folder.file(u"mic.wav"_s);
    // With nothing masked, the mode found below is the one the sink asked for. The umask belongs
    // to the whole process, so it is put back right after the call.
    const mode_t previous = ::umask(0);
    auto sink = MeetingMicrophoneFileSink::create(path, files);
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(MeetingMicrophoneFileSink, neverReplacesAFileThatIsThere) {
    TempDir folder;
    FaultInjectingFileOps files;
    const QString path = folder.file(u"mic.wav"_s);
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    EXPECT_THROW(MeetingMicrophoneFileSink::create(path, files), PosixError);
    // Reading the content back shows that the failed create did not truncate the file either.
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "keep");
}

// The writer over the real file: a failed write is reported and the track goes on.
TEST(MeetingMicrophoneFileSink, throughTheWriterAFailedWriteIsReportedAndLaterBuffersAreWritten) {
    TempDir folder;
    FaultInjectingFileOps files;
    const QString path = folder.file(u"mic.wav"_s);
    Writer writer(u"test.meeting-mic.writer"_s, 160'000);
    const Writer::SinkToken token = writer.open(MeetingMicrophoneFileSink::create(path, files));
    writer.requestOwner(kOwner);
    // Armed after the sink is created, so that the failure falls on the first buffer.
    files.failNext(FileOps::Op::write, EIO);
    std::vector<std::future<WriteResult>> results;
    for (int i = 0; i < 3; ++i) {
        // Shared with the callback, as this pointer goes out of scope at the end of the pass,
        // possibly before the buffer has been written.
        auto promise = std::make_shared<std::promise<WriteResult>>();
        results.push_back(promise->get_future());
        writer.enqueueWrite(std::vector<float>(4096, 0.1F), kOwner, [promise](WriteResult r) { promise->set_value(r); });
    }
    EXPECT_EQ(results[0].get(), WriteResult::writeFailed);
    EXPECT_EQ(results[1].get(), WriteResult::written);
    EXPECT_EQ(results[2].get(), WriteResult::written);
    const auto closed = writer.close(token);
    ASSERT_TRUE(spinUntil([&] { return closed->isClosed(); }));
    const std::optional<MeetingTrackInfo> info = inspectMeetingTrackFile(path, false, files, WavFileProbe());
    ASSERT_TRUE(info);
    // The refused buffer's length is there, as silence.
    EXPECT_EQ(info->frameCount, 3 * 4096);
}

namespace {

// The 32-bit float frames of a "mic.wav", after its 44-byte header.
std::vector<float> trackFrames(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll().mid(44);
    // The division keeps whole frames only, so a cut last frame is dropped.
    std::vector<float> frames(size_t(bytes.size()) / sizeof(float));
    std::memcpy(frames.data(), bytes.constData(), frames.size() * sizeof(float));
    return frames;
}

} // namespace

// A full disk refuses three buffers, the silence owed for the first of them
// included; once the disk takes the track again, their length is written as
// silence first, so the file holds every frame captured and each later
// buffer at its own time.
TEST(MeetingMicrophoneFileSink, buffersTheDiskRefusedBecomeSilenceSoLaterBuffersKeepTheirTimes) {
    TempDir folder;
    FaultInjectingFileOps files;
    LogCapture log;
    const QString path = folder.file(u"mic.wav"_s);
    // Pad chunks shorter than the owed silence: it takes two writes.
    Writer writer(u"test.meeting-mic.writer"_s, 1500);
    const Writer::SinkToken token = writer.open(MeetingMicrophoneFileSink::create(path, files));
    writer.requestOwner(kOwner);
    constexpr int kBuffers = 10;
    constexpr size_t kFrames = 1000;
    // Sixteenths are exact in a float, so the frames can be compared with ==. The values start at
    // 1/16, which keeps each buffer apart from silence.
    const auto value = [](int buffer) { return float(buffer + 1) / 16.0F; };
    std::vector<std::future<WriteResult>> results;
    const auto write = [&](int buffer) {
        auto promise = std::make_shared<std::promise<WriteResult>>();
        results.push_back(promise->get_future());
        writer.enqueueWrite(std::vector<float>(kFrames, value(buffer)), kOwner,
                            [promise](WriteResult r) { promise->set_value(r); });
    };
    write(0);
    write(1);
    // Both buffers have to be through before the failures are armed, or these would hit them
    // instead.
    ASSERT_EQ(results[1].get(), WriteResult::written);
    // Buffer 2 fails on its own write and leaves 1000 frames owed. Buffers 3 and 4 fail on the
    // silence due before them, which raises the debt to 3000. Buffer 5 meets a working disk: two
    // writes of 1500 frames of silence go out, then its own frames.
    for (int refused = 0; refused < 3; ++refused)
        files.failNext(FileOps::Op::write, ENOSPC);
    for (int buffer = 2; buffer < kBuffers; ++buffer)
        write(buffer);
    for (int buffer = 2; buffer < kBuffers; ++buffer)
        EXPECT_EQ(results[size_t(buffer)].get(), buffer < 5 ? WriteResult::writeFailed : WriteResult::written)
            << buffer;
    const auto closed = writer.close(token);
    ASSERT_TRUE(spinUntil([&] { return closed->isClosed(); }));

    const std::optional<MeetingTrackInfo> info = inspectMeetingTrackFile(path, false, files, WavFileProbe());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->frameCount, qint64(kBuffers * kFrames));
    const std::vector<float> frames = trackFrames(path);
    ASSERT_EQ(frames.size(), kBuffers * kFrames);
    for (int buffer = 0; buffer < kBuffers; ++buffer) {
        const float expected = buffer >= 2 && buffer < 5 ? 0.0F : value(buffer);
        const auto first = frames.begin() + std::ptrdiff_t(size_t(buffer) * kFrames);
        // Counting the whole stretch checks value and place together: a buffer shifted by one
        // frame would fall short of 1000.
        EXPECT_EQ(std::count(first, first + std::ptrdiff_t(kFrames), expected), std::ptrdiff_t(kFrames)) << buffer;
    }
    // The three refusals are settled in one go, so they give one line with their sum, 3 times 1000
    // frames.
    EXPECT_EQ(log.count(u"[MicCapture] mic WAV kept on the meeting's clock: 3000 frames the disk refused written as "
                        u"silence"_s),
              1);
}

TEST(MeetingMicrophoneTrackWriter, aCloseLeftOpenAtStopIsHandedToRecoveryThroughTheJournal) {
    MeetingSessionJournal withoutMicrophone;
    withoutMicrophone.systemTrack.relativePath = u"system.m4a"_s;
    MeetingSessionJournal expected = withoutMicrophone;
    // With no microphone record in the journal, none is created. The comparison of whole journals
    // shows that nothing changes beyond the lifecycle, the system track's state and the error
    // text.
    deferMicrophoneCloseToRecovery(withoutMicrophone, u"mic.wav"_s, MeetingTrackCaptureReceipt{});
    expected.lifecycle = MeetingSessionJournal::Lifecycle::needsAttention;
    expected.systemTrack.state = MeetingSessionJournal::TrackState::unavailable;
    expected.lastError = u"Microphone writer had not closed at Stop; recovery finalizes it after the writer closes"_s;
    EXPECT_EQ(withoutMicrophone, expected);

    MeetingSessionJournal journal;
    // A record left from an earlier file: its path, size and duration must not survive, as they do
    // not describe the file still being written.
    journal.microphoneTrack = MeetingSessionJournal::TrackRecord{};
    journal.microphoneTrack->relativePath = u"old.wav"_s;
    journal.microphoneTrack->state = MeetingSessionJournal::TrackState::valid;
    journal.microphoneTrack->byteCount = 99;
    journal.microphoneTrack->duration = 3.0;
    MeetingTrackCaptureReceipt receipt;
    receipt.everAudible = true;
    deferMicrophoneCloseToRecovery(journal, u"mic.wav"_s, receipt);
    EXPECT_EQ(journal.microphoneTrack->relativePath, u"mic.wav"_s);
    // The state goes back from valid to writing, and size and duration are emptied, since neither
    // is final before the writer has closed.
    EXPECT_EQ(journal.microphoneTrack->state, MeetingSessionJournal::TrackState::writing);
    EXPECT_FALSE(journal.microphoneTrack->byteCount);
    EXPECT_FALSE(journal.microphoneTrack->duration);
    EXPECT_EQ(journal.microphoneTrack->captureReceipt, receipt);
}
