// A video file made by ffmpeg, its sound espeak-ng speech, imported the
// whole way: the placeholder on disk before the file is read, the video's
// identity, the thumbnail and the extracted audio in the library, and the
// note transcribed for real by the system speech backend over the machine's
// PocketSphinx models under the file-transcription gate. The recognised
// words are PocketSphinx's, so only their shape is asserted.
#include "state/VirevidState.h"
#include "state/import/MediaImportState.h"

#include "StateHarness.h"
#include "StateSystemSpeech.h"
#include "audio/decode/AudioFileDecoder.h"
#include "core/LinuxFileOps.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "import/AudioExtraction.h"
#include "import/VideoProbe.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageStatus.h"
#include "library/status/StatusTexts.h"
#include "library/storage/markdown/TranscriptMarkdownRequest.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/media/FfmpegVideoMedia.h"
#include "platform/speech/SpeechFixtures.h"
#include "library/media/MediaFileProbe.h"
#include "library/media/MeetingTrackInspection.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

#include "ImportEndToEndSupport.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A real extraction and recognition on a loaded two-core machine can take
// well over the usual bound.
using ImportEndToEndSupport::hasLetters;
using ImportEndToEndSupport::kRunBound;

struct VideoContainer {
    const char* extension;
    // ffmpeg's codecs for the picture and the sound.
    const char* codecs;
};


class VideoImportEndToEnd : public ::testing::TestWithParam<VideoContainer> {
protected:
    VideoImportEndToEnd() {
        storage->setLegacyDataMigrated(true);
        harness.virevidRuns.decoder = &decoder;
        harness.virevidRuns.markdownWriter = [this](const TranscriptMarkdownRequest& request) {
            return writeTranscriptMarkdown(*storage, request);
        };
        const QString folder = storage->audioDirectory(MessageSourceType::imported);
        QDir().mkpath(folder);
        harness.library.audioDirectories.insert(MessageSourceType::imported, folder);
        harness.library.storageDirectories.insert(MessageSourceType::imported, folder);
        harness.library.mediaRoots.insert(MessageSourceType::imported, QStringList{folder});
        state = speech.makeState(harness, harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage),
                                 *storage);
        state->mediaImport().setVideoImportLayers(FfmpegVideoMedia::shared(), speech.writers, LinuxFileOps::shared());
    }
    ~VideoImportEndToEnd() override {
        state.reset();
        storage->waitForPendingSaves();
    }


    // A picture of 160 by 90 with the speech of SpeechFixtures::kSentence as
    // its sound, in the container; its speech's length in `seconds`.
    bool makeSpeechVideo(const QString& path, const VideoContainer& container, double& seconds) {
        const QString wav = sources.file(u"speech.wav"_s);
        if (!QFileInfo::exists(wav) && !SpeechFixtures::makeSpeechWav(wav, SpeechFixtures::kSentence))
            return false;
        seconds = SpeechFixtures::wavSeconds(wav);
        QStringList arguments{u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                              u"color=blue:size=160x90:rate=10"_s, u"-i"_s, wav, u"-shortest"_s};
        arguments += QString::fromLatin1(container.codecs).split(u' ');
        arguments += path;
        return SpeechFixtures::run(u"ffmpeg"_s, arguments);
    }

    LogCapture log;
    TranscriptStorageFixture fixture;
    StateHarness harness;
    PocketSphinxSystemSpeech speech{harness};
    AudioFileDecoder decoder{FfmpegMediaDecoder::shared(), LinuxFileOps::shared()};
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    std::unique_ptr<VirevidState> state;
    TempDir sources;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Containers, VideoImportEndToEnd,
                         ::testing::Values(VideoContainer{"mp4", "-c:v mpeg4 -c:a aac"},
                                           VideoContainer{"mkv", "-c:v mpeg4 -c:a libopus"},
                                           VideoContainer{"webm", "-c:v libvpx -c:a libopus"}),
                         [](const ::testing::TestParamInfo<VideoContainer>& info) {
                             return std::string(info.param.extension);
                         });

TEST_P(VideoImportEndToEnd, aSpokenVideoBecomesATranscribedNote) {
    if (!PocketSphinxSystemSpeech::englishModelAvailable())
        GTEST_SKIP() << "the package pocketsphinx-en-us is not installed";
    const QString fileName = u"Team talk 2026.12."_s + QString::fromLatin1(GetParam().extension);
    const QString path = sources.file(fileName);
    double seconds = 0;
    REQUIRE_SPEECH_FIXTURE(makeSpeechVideo(path, GetParam(), seconds));
    ASSERT_TRUE(speech.publishEnglishReady(*state));

    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> driver = runtask_detail::driveVoid(
        state->mediaImport().importVideo(QUrl::fromLocalFile(path), nullptr, std::nullopt), &error, &done);

    // The placeholder is listed and on disk before the file is read.
    ASSERT_EQ(state->messages().size(), 1);
    const QUuid id = state->messages().constFirst()->id();
    const std::shared_ptr<Message> stored = fixture.reloadedNote(*storage, id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text(), StatusTexts::kExtractingAudio.text());
    EXPECT_EQ(stored->videoImportRecoveryState(), VideoImportRecoveryState::active);
    EXPECT_EQ(stored->title(), std::optional<QString>(u"Team talk 2026.12"_s));
    EXPECT_FALSE(stored->audioFileURLString());

    // The short pause before the transcription runs on the test's clock.
    ASSERT_TRUE(spinUntil([&] { return done || log.countStartingWith(u"About to transcribe audio file: "_s) > 0; },
                          kRunBound));
    ASSERT_FALSE(done);
    fixture.clock.advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(spinUntil([&] { return done; }, kRunBound)) << "the import did not end";
    if (error)
        std::rethrow_exception(error);

    ASSERT_EQ(state->messages().size(), 1);
    const std::shared_ptr<Message> note = state->messages().constFirst();
    EXPECT_EQ(note->id(), id);
    EXPECT_EQ(log.countStartingWith(u"[TranscriptionGate] acquired operation=file-transcription"_s), 1);
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::normal);
    EXPECT_TRUE(hasLetters(note->text())) << note->text().size() << " characters";
    EXPECT_EQ(note->videoImportRecoveryState(), std::nullopt);
    EXPECT_TRUE(state->activeVideoImportIDs().isEmpty());

    // The video's identity, as a relink recognises it.
    const std::optional<OriginalVideoSourceIdentity>& identity = note->originalVideoSourceIdentity();
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->filename, fileName);
    EXPECT_EQ(identity->fileSize, std::optional<qint64>(QFileInfo(path).size()));
    EXPECT_NEAR(identity->duration, seconds, 0.5);
    EXPECT_EQ(identity->videoTrackCount, 1);
    EXPECT_EQ(identity->audioTrackCount, 1);
    EXPECT_EQ(identity->pixelWidth, std::optional<qint64>(160));
    EXPECT_EQ(identity->pixelHeight, std::optional<qint64>(90));

    // The extracted audio in the library's imported folder, as long as the
    // speech, and the thumbnail beside it.
    const QString folder = storage->audioDirectory(MessageSourceType::imported);
    const QString audio = folder + u'/' + VideoUtils::extractedAudioFileName(id);
    EXPECT_EQ(audioFileURL(*note), std::optional<QUrl>(QUrl::fromLocalFile(audio)));
    const std::optional<MeetingTrackInfo> track =
        inspectMeetingTrackFile(audio, false, LinuxFileOps::shared(), MediaFileProbe::shared());
    ASSERT_TRUE(track) << "the extracted audio cannot be read";
    EXPECT_NEAR(track->duration, seconds, 0.5);
    ASSERT_EQ(note->videoThumbnailFilename(), std::optional<QString>(VideoUtils::videoThumbnailFileName(id)));
    const QImage thumbnail(folder + u'/' + *note->videoThumbnailFilename());
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(thumbnail.size(), QSize(160, 90));

    // The index read again holds the transcribed note.
    storage->waitForPendingSaves();
    const std::shared_ptr<Message> reloaded = fixture.reloadedNote(*storage, id);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->text(), note->text());
    EXPECT_EQ(reloaded->originalVideoSourceIdentity(), identity);
}
