/*
 * Runs audio extraction from videos end to end and checks what its completion carries and which
 * files remain in the library folder. The fixture builds the services from a scripted fake or the
 * real FFmpeg source, starts an extraction, and turns the event loop until the completion has
 * arrived on the GUI thread. The work itself runs on the global thread pool, so some tests hold
 * the fake inside a call to fix where the worker stands when a cancel comes. The last test calls
 * the media library directly.
 */
#include "import/AudioExtraction.h"

#include "core/LinuxFileOps.h"
#include "fakes/platform/FakeVideoMedia.h"
#include "import/VideoError.h"
#include "import/VideoFixtures.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/media/FfmpegVideoMedia.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using VideoUtils::AudioExtractionOperation;
using VideoUtils::VideoError;

namespace {

// The id is written in lower case while the file name carries it in upper case, so comparing with
// kFinalName also fixes the letter case of the name.
const QUuid kNote = QUuid::fromString(u"5d0c4c4e-2f3a-4f0e-8a52-0c8d9a1e7b11"_s);
const QString kFinalName = u"extracted_audio_5D0C4C4E-2F3A-4F0E-8A52-0C8D9A1E7B11.m4a"_s;

// Everything a completion saw, and how often it was called.
struct Completions {
    int calls = 0;
    // Starts true and is only narrowed, so one completion on another thread turns it false for the
    // rest of the case.
    bool onGuiThread = true;
    AudioExtractionResult last;
};

// Writers that ask the running extraction to stop as they take their first
// samples: a cancel that arrives between two packets.
class CancellingWriters final : public AudioFileWriters {
public:
    CancellingWriters(AudioFileWriters& real, std::function<void()> cancel)
        : m_real(real), m_cancel(std::move(cancel)) {}
    std::unique_ptr<AudioFileWriter> create(const QString& path, const AudioFileSpec& spec) override {
        struct Writer final : AudioFileWriter {
            std::unique_ptr<AudioFileWriter> inner;
            std::function<void()> cancel;
            void write(std::span<const float> samples) override {
                // Taking the callback out before calling it makes the cancel fire once per writer,
                // at the first write. These samples are still written afterwards, so the stop has
                // to be noticed later, not inside this call.
                if (cancel)
                    std::exchange(cancel, nullptr)();
                inner->write(samples);
            }
            void finish() override { inner->finish(); }
            qint64 framesWritten() const override { return inner->framesWritten(); }
        };
        auto writer = std::make_unique<Writer>();
        writer->inner = m_real.create(path, spec);
        writer->cancel = m_cancel;
        return writer;
    }

private:
    AudioFileWriters& m_real;
    std::function<void()> m_cancel;
};

class AudioExtractionTest : public ::testing::Test {
protected:
    // The returned services refer to the fixture's members and to both arguments, so all of them
    // must outlive the worker. The usability check turns away an empty file even while `usable` is
    // true, and counts its calls either way.
    AudioExtractionServices services(VideoMedia& media, AudioFileWriters& writers) {
        return AudioExtractionServices{media, writers, files, [this] { return folder.path(); },
                                       [this](const QString& path) {
                                           ++usabilityChecks;
                                           return usable && QFileInfo(path).size() > 0;
                                       }};
    }

    std::shared_ptr<AudioExtractionOperation> start(const AudioExtractionServices& with, const QString& video) {
        return VideoUtils::extractAudio(with, QUrl::fromLocalFile(video), kNote, [this](AudioExtractionResult r) {
            ++seen.calls;
            seen.onGuiThread = seen.onGuiThread && QThread::currentThread() == qApp->thread();
            seen.last = std::move(r);
        });
    }

    // Runs the event loop until the completion came, then one more round so
    // that a second completion would be seen too.
    void waitForCompletion() {
        const QDeadlineTimer deadline(60'000);
        while (seen.calls == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        ASSERT_EQ(seen.calls, 1) << "no completion";
        // The pool is drained before the last round of events: a worker still running could
        // otherwise post a second completion after the count was checked.
        QThreadPool::globalInstance()->waitForDone(60'000);
        QCoreApplication::processEvents();
        EXPECT_EQ(seen.calls, 1);
        EXPECT_TRUE(seen.onGuiThread);
    }

    // Stays empty for an error of another type, which is how a test tells a passed-on error from a
    // mapped one.
    std::optional<VideoError::Kind> errorKind() const {
        std::optional<VideoError::Kind> kind;
        visitError(seen.last.error, [&](const std::exception& error) {
            if (const auto* video = dynamic_cast<const VideoError*>(&error))
                kind = video->kind();
        });
        return kind;
    }

    // Hidden files are listed too, so a leftover temporary file with a leading dot would show up,
    // and the name order makes the list comparable as it stands.
    QStringList folderEntries() const {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QString finalPath() const { return folder.file(kFinalName); }

    TempDir folder;
    LinuxFileOps files;
    // Built from `files`, so it has to stay declared after it: members are initialised in the
    // order of declaration.
    FfmpegAudioFileWriters realWriters{files};
    FakeVideoMedia fake;
    Completions seen;
    bool usable = true;
    std::atomic<int> usabilityChecks = 0;
};

} // namespace

TEST_F(AudioExtractionTest, writesTheFirstAudioTrackAsAacOfTheSourcesLengthChannelsAndRate) {
    VideoFixtures::shared().make({u"quarter.mp4"_s, u"six-channels.mkv"_s});
    struct Case {
        QString fixture;
        int channels;
        double rate;
        double seconds;
    };
    const Case cases[] = {{u"quarter.mp4"_s, 1, 48'000, 2.0}, {u"six-channels.mkv"_s, 6, 32'000, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture.toStdString());
        seen = {};
        // Without this the first case's file, usable and not empty, would be reused for the
        // second, and the six-channel video would not be read.
        QFile::remove(finalPath());
        LogCapture log;
        start(services(FfmpegVideoMedia::shared(), realWriters), VideoFixtures::shared().path(c.fixture));
        waitForCompletion();
        ASSERT_EQ(seen.last.audioFile, QUrl::fromLocalFile(finalPath()))
            << errorLogValue(seen.last.error).toStdString();
        EXPECT_EQ(folderEntries(), QStringList{kFinalName});
        EXPECT_EQ(log.count(u"✅ Audio extracted: "_s + kFinalName), 1);
        EXPECT_EQ(log.count(u"Extracting audio from: "_s + c.fixture), 1);

        const std::unique_ptr<MediaAudioReader> reader = FfmpegMediaDecoder::shared().openAudioFile(finalPath());
        EXPECT_EQ(reader->format().channels, c.channels);
        EXPECT_DOUBLE_EQ(reader->format().sampleRate, c.rate);
        qint64 frames = 0;
        // Dividing by the rate alone works because the reader is expected to hand over one sample
        // per frame whatever the channel count: 3.0 s at 32,000 Hz gives about 96,000 samples, not
        // six times that. The tolerance of 0.05 s leaves room for one AAC frame of 1,024 samples,
        // which is 0.032 s at that rate.
        reader->readToEnd(4096, [&](std::span<const float> samples) { frames += qint64(samples.size()); });
        // AAC adds up to a frame of priming and padding.
        EXPECT_NEAR(double(frames) / c.rate, c.seconds, 0.05);
    }
}

TEST_F(AudioExtractionTest, reusesAUsableExtractionWithoutReadingTheVideo) {
    QFile existing(finalPath());
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("an earlier extraction");
    existing.close();

    // The video does not exist and the fake would count a probe, so the result can only come from
    // the file already there.
    start(services(fake, realWriters), folder.file(u"gone.mp4"_s));
    waitForCompletion();
    EXPECT_EQ(seen.last.audioFile, QUrl::fromLocalFile(finalPath()));
    EXPECT_EQ(fake.probes(), 0);
    EXPECT_EQ(AudioFixtures::readAll(finalPath()), "an earlier extraction");
}

TEST_F(AudioExtractionTest, replacesAFileThatIsNoUsableAudio) {
    // Only the file found beforehand is judged. `usable` stays false to the end, yet the fresh
    // export is accepted, and the single check counted below confirms that it was not asked about.
    usable = false;
    AudioFixtures::writeBytes(finalPath(), "not audio");
    fake.setExportBytes("fresh audio");
    start(services(fake, realWriters), folder.file(u"clip.mp4"_s));
    waitForCompletion();
    EXPECT_EQ(seen.last.audioFile, QUrl::fromLocalFile(finalPath()));
    EXPECT_EQ(AudioFixtures::readAll(finalPath()), "fresh audio");
    EXPECT_EQ(usabilityChecks.load(), 1);
}

TEST_F(AudioExtractionTest, removesOnlyThisNotesStalePartialFiles) {
    // The same shape of name with another note's id: a cleanup that matched on the partial marker
    // alone would delete it as well.
    const QString other = u"extracted_audio_11111111-2222-3333-4444-555555555555.partial-AB.m4a"_s;
    const QStringList stale{u"extracted_audio_5D0C4C4E-2F3A-4F0E-8A52-0C8D9A1E7B11.partial-OLD.m4a"_s,
                            u"extracted_audio_5D0C4C4E-2F3A-4F0E-8A52-0C8D9A1E7B11.partial-x"_s};
    for (const QString& name : stale + QStringList{other})
        AudioFixtures::writeBytes(folder.file(name), "left by a crash");
    // With these facts the run ends before any export, which shows that the cleanup does not
    // depend on a successful extraction.
    fake.setFacts({1, 0, 2.0, 160, 90});

    start(services(fake, realWriters), folder.file(u"clip.mp4"_s));
    waitForCompletion();
    EXPECT_EQ(errorKind(), VideoError::Kind::noAudioTrack);
    EXPECT_EQ(fake.exports(), 0);
    EXPECT_EQ(folderEntries(), QStringList{other});
}

TEST_F(AudioExtractionTest, endsWithTheMappedErrorAndLeavesNoFile) {
    struct Case {
        const char* name;
        std::function<void(FakeVideoMedia&)> script;
        std::optional<VideoError::Kind> expected;
    };
    const Case cases[] = {
        {"unrecognised", [](FakeVideoMedia& m) {
             m.failProbe(std::make_exception_ptr(
                 VideoMediaError(VideoMediaError::Kind::unrecognisedFormat, -1094995529, u"invalid data"_s)));
         }, VideoError::Kind::unsupportedContainer},
        {"probe failed", [](FakeVideoMedia& m) {
             m.failProbe(std::make_exception_ptr(VideoMediaError(VideoMediaError::Kind::failed, -5, u"I/O"_s)));
         }, VideoError::Kind::decodingFailed},
        {"export failed", [](FakeVideoMedia& m) {
             m.failExport(std::make_exception_ptr(VideoMediaError(VideoMediaError::Kind::failed, -22, u"bad"_s)));
         }, VideoError::Kind::decodingFailed},
        {"encoder refuses", [](FakeVideoMedia& m) {
             // The same error type ends in two ways by its kind: an encoder refusal becomes
             // unsupportedFormat, while a file error such as a full disk is passed on.
             m.failExport(std::make_exception_ptr(AudioFileWriteError(AudioFileWriteError::Kind::encoder, u"rate"_s)));
         }, VideoError::Kind::unsupportedFormat},
        {"empty export", [](FakeVideoMedia& m) { m.setExportBytes({}); }, VideoError::Kind::extractionFailed},
        {"disk full", [](FakeVideoMedia& m) {
             m.failExport(std::make_exception_ptr(
                 AudioFileWriteError(AudioFileWriteError::Kind::file, u"step=write errno=ENOSPC"_s)));
         }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case keeps a scripted failure from carrying over. It dies with the
        // iteration, which is in order because waitForCompletion has drained the pool by then.
        FakeVideoMedia media;
        c.script(media);
        seen = {};
        start(services(media, realWriters), folder.file(u"clip.mkv"_s));
        waitForCompletion();
        EXPECT_FALSE(seen.last.audioFile.has_value());
        ASSERT_TRUE(seen.last.error);
        EXPECT_EQ(errorKind(), c.expected);
        if (!c.expected) {
            // The file system's own error reaches the caller.
            EXPECT_THROW(std::rethrow_exception(seen.last.error), AudioFileWriteError);
        }
        EXPECT_EQ(folderEntries(), QStringList());
    }
}

TEST_F(AudioExtractionTest, aLibraryWithoutItsFolderEndsWithTheStoragesError) {
    AudioExtractionServices with = services(fake, realWriters);
    // The exception has to come out through the completion, not out of start(). That no probe is
    // counted shows that the folder is asked for before the video is read.
    with.importedAudioFolder = []() -> QString { throw std::runtime_error("library unavailable"); };
    start(with, folder.file(u"clip.mp4"_s));
    waitForCompletion();
    EXPECT_THROW(std::rethrow_exception(seen.last.error), std::runtime_error);
    EXPECT_EQ(fake.probes(), 0);
}

TEST_F(AudioExtractionTest, aCancelAtAnyStageEndsAsCancelledWithNoFileLeft) {
    for (const auto call : {FakeVideoMedia::Call::probe, FakeVideoMedia::Call::exportAudio}) {
        SCOPED_TRACE(call == FakeVideoMedia::Call::probe ? "probe" : "export");
        FakeVideoMedia media;
        media.hold(call);
        seen = {};
        const auto operation = start(services(media, realWriters), folder.file(u"clip.mp4"_s));
        // Puts the worker inside the chosen call before the cancel. Nothing releases the hold
        // afterwards, so the cancel itself has to bring the call to its end.
        ASSERT_TRUE(media.waitUntilHeld());
        operation->cancel();
        operation->cancel();
        waitForCompletion();
        EXPECT_EQ(errorKind(), VideoError::Kind::cancelled);
        EXPECT_EQ(folderEntries(), QStringList());
        // After the end a cancel changes nothing.
        operation->cancel();
        QCoreApplication::processEvents();
        EXPECT_EQ(seen.calls, 1);
    }
}

TEST_F(AudioExtractionTest, aCancelBeforeTheWorkBeganNeverStartsTheExport) {
    // The hold is set before the start, so the worker cannot get past the probe while the cancel
    // is made. Whether the cancel lands before or during the probe is left to timing, so the test
    // checks the exports and not the probes.
    fake.hold(FakeVideoMedia::Call::probe);
    const auto operation = start(services(fake, realWriters), folder.file(u"clip.mp4"_s));
    operation->cancel();
    fake.release();
    waitForCompletion();
    EXPECT_EQ(errorKind(), VideoError::Kind::cancelled);
    EXPECT_EQ(fake.exports(), 0);
    EXPECT_EQ(folderEntries(), QStringList());
}

TEST_F(AudioExtractionTest, aFinishedExportStandsAgainstALateCancel) {
    fake.setExportBytes("complete audio");
    const auto operation = start(services(fake, realWriters), folder.file(u"clip.mp4"_s));
    // This blocks without running the event loop, so the export is complete but its completion has
    // not been delivered yet. The cancel falls into that gap and must not throw away the finished
    // file.
    QThreadPool::globalInstance()->waitForDone(60'000);
    operation->cancel();
    waitForCompletion();
    EXPECT_EQ(seen.last.audioFile, QUrl::fromLocalFile(finalPath()));
}

// An MP4 cut short with its index at the front opens and probes, but its
// audio runs into the end of the file: the extraction says the file is
// damaged, not that its format is unknown, and leaves no file.
TEST_F(AudioExtractionTest, aVideoCutShortEndsDamagedWithNoFileLeft) {
    usable = false;
    start(services(FfmpegVideoMedia::shared(), realWriters),
          VideoFixtures::shared().path(u"truncated-index-first.mp4"_s));
    waitForCompletion();
    EXPECT_EQ(errorKind(), VideoError::Kind::damaged) << errorLogValue(seen.last.error).toStdString();
    EXPECT_EQ(folderEntries(), QStringList());
}

TEST_F(AudioExtractionTest, aCancelBetweenPacketsOfARealExportStopsIt) {
    std::shared_ptr<AudioExtractionOperation> operation;
    CancellingWriters writers(realWriters, [&operation] { operation->cancel(); });
    usable = false;
    // The operation is assigned before the worker writes: it probes first.
    fake.hold(FakeVideoMedia::Call::probe);
    struct Delegating final : VideoMedia {
        FakeVideoMedia& gate;
        explicit Delegating(FakeVideoMedia& g) : gate(g) {}
        VideoStreamFacts probe(const QByteArray& path, std::stop_token stop) override {
            // The fake serves only as a gate: its probe blocks while held and its facts are
            // dropped, then the real library does the work. The hold is released after `operation`
            // has been assigned, so the cancel callback does not meet an empty pointer.
            gate.probe(path, stop);
            return FfmpegVideoMedia::shared().probe(path, stop);
        }
        QImage uprightFrame(const QByteArray& path, double seconds, QSize bound) override {
            return FfmpegVideoMedia::shared().uprightFrame(path, seconds, bound);
        }
        void exportAudio(const QByteArray& path, const QString& output, AudioFileWriters& writers,
                         std::stop_token stop) override {
            FfmpegVideoMedia::shared().exportAudio(path, output, writers, stop);
        }
    } media(fake);
    operation = start(services(media, writers), VideoFixtures::shared().path(u"long.mp4"_s));
    fake.release();
    waitForCompletion();
    EXPECT_EQ(errorKind(), VideoError::Kind::cancelled);
    EXPECT_EQ(folderEntries(), QStringList());
}

TEST(FfmpegVideoMedia, aStopBeforeTheOpenEndsInsideTheLibrary) {
    std::stop_source stop;
    stop.request_stop();
    try {
        // The fixture is the one other tests probe with success, so only the stop can end this
        // call. At this level a cancel arrives as a VideoMediaError; the extraction reports it as
        // a VideoError.
        FfmpegVideoMedia::shared().probe(QFile::encodeName(VideoFixtures::shared().path(u"quarter.mp4"_s)),
                                         stop.get_token());
        FAIL() << "the probe ran despite the stop";
    } catch (const VideoMediaError& error) {
        EXPECT_EQ(error.kind(), VideoMediaError::Kind::cancelled);
    }
}
