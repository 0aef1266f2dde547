// Relinking a moved video: the identity checks as a table over notes with
// and without a stored identity; the shape and duration read from real clips
// made by ffmpeg at test time (turned by 90°, without sound); a FIFO and a
// device refused without any wait; and the whole relink over the app-wide
// state on a real library store, through the fake open panel and alerts,
// with a failing library write and a video that cannot be reopened.

#include "ui/video/VideoRelink.h"

#include "core/FileURLBytes.h"
#include "core/LinuxFileOps.h"
#include "fakes/platform/FakeDialogService.h"
#include "import/VideoError.h"
#include "import/VideoFixtures.h"
#include "import/VideoProbe.h"
#include "library/record/MessageVideo.h"
#include "library/video/OriginalVideoAccess.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "platform/media/FfmpegVideoMedia.h"
#include "platform/media/VideoMedia.h"
#include "state/library/imports/ImportLibraryFixture.h"
#include "support/RunTask.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Verdict = RelinkCandidateVerdict;

// The 1 between duration and audioTracks is the same in every identity made here, so no case turns
// on it. Size and shape are optional, since a file or an older record may not tell them.
OriginalVideoSourceIdentity identity(QString name, std::optional<qint64> size, double duration, qint64 audioTracks = 1,
                                     std::optional<qint64> width = 1920, std::optional<qint64> height = 1080) {
    return {std::move(name), size, duration, 1, audioTracks, width, height};
}

// A note whose video is gone and that has neither identity, audio duration nor timed text; each
// test adds what it needs.
std::shared_ptr<Message> videoNote() {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-31 09:00"_s, 1'798'707'600.0,
                                          MessageSourceType::imported, u"talk.mp4"_s);
    note->setOriginalVideoURLString(u"file:///gone/talk.mp4"_s);
    return note;
}

struct VerdictCase {
    const char* name;
    std::optional<OriginalVideoSourceIdentity> stored;
    std::optional<double> cachedAudioDuration;
    std::optional<QString> timestampedText;
    OriginalVideoSourceIdentity candidate;
    Verdict expected;
};

class RelinkVerdictTest : public ::testing::TestWithParam<VerdictCase> {};

// The judgement needs only the note and the candidate's facts, so no file is opened and the sizes
// and durations in the table can be invented.
TEST_P(RelinkVerdictTest, JudgesTheChosenFileAgainstTheNote) {
    const VerdictCase& c = GetParam();
    const std::shared_ptr<Message> note = videoNote();
    note->setOriginalVideoSourceIdentity(c.stored);
    note->setCachedAudioDuration(c.cachedAudioDuration);
    note->setTimestampedText(c.timestampedText);
    EXPECT_EQ(judgeRelinkCandidate(*note, c.candidate), c.expected);
}

// The reference for the cases on tracks, shape, name and size: most of these change one property
// of it, so the verdict can be traced to that property.
const OriginalVideoSourceIdentity kStored = identity(u"talk.mp4"_s, 1'000'000, 600);

// At 600 s the tolerance is 6, so 603 passes and 610 does not. At 100 s, 1 % would be 1 and is
// raised to 5; at 3600 s it would be 36 and is cut to 30, with exactly 30 still accepted. 1280 ×
// 720 has the stored shape, 1440 × 1080 has not. A size 1.9 % larger links at once, one 3 % larger
// asks first. Duration, track or shape conflicts refuse outright, whereas a differing name or size
// only leads to a question.
INSTANTIATE_TEST_SUITE_P(
    Matrix, RelinkVerdictTest,
    ::testing::Values(
        // Older notes: the audio's duration, 1 % of it as tolerance (6 s).
        VerdictCase{"legacy603OtherName", {}, 600, {}, identity(u"other.mp4"_s, 5, 603), Verdict::confirmChanged},
        VerdictCase{"legacy603SameName", {}, 600, {}, identity(u"talk.mp4"_s, 5, 603), Verdict::link},
        VerdictCase{"legacy610", {}, 600, {}, identity(u"talk.mp4"_s, 5, 610), Verdict::identityMismatch},
        VerdictCase{"legacyNothingToCompare", {}, {}, {}, identity(u"x.mp4"_s, 5, 1), Verdict::confirmUnverified},
        VerdictCase{"legacyZeroAudioDuration", {}, 0, {}, identity(u"x.mp4"_s, 5, 1), Verdict::confirmUnverified},
        VerdictCase{"legacyTimedTextEnd", {}, {}, u"[00:00:01.000 --> 00:10:00.000] hello"_s,
                    identity(u"talk.mp4"_s, 5, 603), Verdict::link},
        VerdictCase{"legacyTimedTextEndTooFar", {}, {}, u"[00:00:01.000 --> 00:10:00.000] hello"_s,
                    identity(u"talk.mp4"_s, 5, 610), Verdict::identityMismatch},
        // The tolerance is held between 5 and 30 s.
        VerdictCase{"floorAccepts", identity(u"talk.mp4"_s, {}, 100), {}, {}, identity(u"talk.mp4"_s, {}, 104.9),
                    Verdict::link},
        VerdictCase{"floorRefuses", identity(u"talk.mp4"_s, {}, 100), {}, {}, identity(u"talk.mp4"_s, {}, 105.1),
                    Verdict::identityMismatch},
        VerdictCase{"ceilingAccepts", identity(u"talk.mp4"_s, {}, 3600), {}, {},
                    identity(u"talk.mp4"_s, {}, 3630), Verdict::link},
        VerdictCase{"ceilingRefuses", identity(u"talk.mp4"_s, {}, 3600), {}, {},
                    identity(u"talk.mp4"_s, {}, 3631), Verdict::identityMismatch},
        // Tracks and shape.
        VerdictCase{"secondAudioTrack", kStored, {}, {}, identity(u"talk.mp4"_s, 1'000'000, 600, 2),
                    Verdict::identityMismatch},
        VerdictCase{"sameShapeSmaller", kStored, {}, {}, identity(u"talk.mp4"_s, 1'000'000, 600, 1, 1280, 720),
                    Verdict::link},
        VerdictCase{"fourByThree", kStored, {}, {}, identity(u"talk.mp4"_s, 1'000'000, 600, 1, 1440, 1080),
                    Verdict::identityMismatch},
        VerdictCase{"candidateWithoutSize", kStored, {}, {}, identity(u"talk.mp4"_s, 1'000'000, 600, 1, {}, {}),
                    Verdict::link},
        // Name and size.
        VerdictCase{"otherLetterCase", kStored, {}, {}, identity(u"TALK.MP4"_s, 1'019'000, 600), Verdict::link},
        VerdictCase{"copiedName", kStored, {}, {}, identity(u"talk (1).mp4"_s, 1'000'000, 600),
                    Verdict::confirmChanged},
        VerdictCase{"threePercentLarger", kStored, {}, {}, identity(u"talk.mp4"_s, 1'030'000, 600),
                    Verdict::confirmChanged},
        VerdictCase{"unknownSize", kStored, {}, {}, identity(u"talk.mp4"_s, std::nullopt, 600), Verdict::link},
        // The stored identity decides even when the audio says otherwise.
        VerdictCase{"storedWinsOverAudio", kStored, 10, {}, identity(u"talk.mp4"_s, 1'000'000, 600), Verdict::link}),
    [](const ::testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

// Each step adds a better source to the same note. The timed text gives 4.25, the end of its last
// line and not its start at 2.5; a cached audio duration then takes precedence over it.
TEST(RelinkReferenceDuration, PrefersTheAudioThenTheLastTimedLine) {
    const std::shared_ptr<Message> note = videoNote();
    EXPECT_EQ(relinkReferenceDuration(*note), std::nullopt);
    note->setTimestampedText(u"[00:00:00.000 --> 00:00:02.500] a\n[00:00:02.500 --> 00:00:04.250] b"_s);
    EXPECT_EQ(relinkReferenceDuration(*note), 4.25);
    note->setCachedAudioDuration(600.0);
    EXPECT_EQ(relinkReferenceDuration(*note), 600.0);
}

TEST(RelinkStoredReference, KeepsTheNamesOwnBytes) {
    // The byte e9 alone is not valid UTF-8, so a path passed through plain text would lose it. The
    // space after it also ends the hex escape in this literal.
    const QByteArray path = "/videos/caf\xe9 talk.mp4";
    const QUrl chosen = fileURLFromFileSystemPath(path);
    const QString stored = relinkedVideoURLString(chosen);
    // The reference is stored as a string, so the test takes the whole way back from string to URL
    // to file system bytes.
    EXPECT_EQ(fileSystemPathOf(QUrl(stored)), path);
    EXPECT_TRUE(stored.startsWith(u"file:///videos/"_s)) << stored.toStdString();
}

TEST(VideoMetadataShape, TurnsTheSizeByTheDisplayTransform) {
    VideoStreamFacts upright;
    upright.videoTrackCount = 1;
    upright.naturalWidth = 1920;
    upright.naturalHeight = 1080;
    EXPECT_NEAR(displayAspectRatio(upright), 16.0 / 9.0, 1e-9);
    VideoStreamFacts turned = upright;
    // A quarter turn swaps the sides: 1920 × 1080 is shown as 1080 × 1920, and 1080 / 1920 is
    // 0.5625.
    turned.displayTransform = {0.0, 1.0, -1.0, 0.0};
    EXPECT_DOUBLE_EQ(displayAspectRatio(turned), 0.5625);
    // The size of 100 × 100 would give a ratio of 1. With no video track counted it must be
    // ignored in favour of 16:9.
    VideoStreamFacts withoutVideo;
    withoutVideo.naturalWidth = 100;
    withoutVideo.naturalHeight = 100;
    EXPECT_DOUBLE_EQ(displayAspectRatio(withoutVideo), 16.0 / 9.0);
    VideoStreamFacts flat = upright;
    // A height of 0 would make the division meaningless, so this falls back to 16:9 too.
    flat.naturalHeight = 0;
    flat.displayTransform = {1.0, 0.0, 0.0, 1.0};
    EXPECT_DOUBLE_EQ(displayAspectRatio(flat), 16.0 / 9.0);
}

TEST(VideoMetadataShape, LogsMinutesWithMillisecondsAndTheRatio) {
    // 125.25 s is 2 minutes and 5.250 seconds; the seconds are padded to two digits and the ratio
    // is rounded to two decimals.
    EXPECT_EQ(videoMetadataLogLine({125.25, 16.0 / 9.0}), u"📹 [VIDEO] Loaded metadata - Duration: 2:05.250, Aspect: 1.78"_s);
}

// Real clips, FIFOs and devices through the real media libraries.
class VideoMetadataFileTest : public ::testing::Test {
protected:
    static QUrl clip(const QString& name) { return QUrl::fromLocalFile(VideoFixtures::shared().path(name)); }

    // Lets a plain test body use a coroutine: runs the task to its end and hands back its result,
    // while an exception from the task reaches the caller, which failureOf() relies on.
    template <typename T>
    static T await(QCoro::Task<T> task) {
        return runTask(std::move(task));
    }

    // Gives the kind of the VideoError that work throws. Any other exception passes through and
    // fails the test by itself. If nothing is thrown, the failure is recorded first, and the kind
    // returned after it only satisfies the return type.
    static VideoUtils::VideoError::Kind failureOf(const std::function<void()>& work) {
        try {
            work();
        } catch (const VideoUtils::VideoError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "no VideoError";
        return VideoUtils::VideoError::Kind::cancelled;
    }

    FfmpegVideoMedia& media = FfmpegVideoMedia::shared();
    LinuxFileOps& files = LinuxFileOps::shared();
};

TEST_F(VideoMetadataFileTest, ReadsTheDurationAndTheUprightShape) {
    // Both clips have to exist before their paths are read. The duration gets a tolerance because
    // encoded streams seldom end exactly on the requested second, while the ratio follows from
    // whole pixel counts.
    VideoFixtures::shared().make({u"quarter.mp4"_s, u"rotated-90.mp4"_s});
    const VideoMetadata plain = await(readVideoMetadata(media, files, clip(u"quarter.mp4"_s)));
    EXPECT_NEAR(plain.duration, 2.0, 0.1);
    EXPECT_NEAR(plain.aspectRatio, 160.0 / 90.0, 1e-9);
    const VideoMetadata turned = await(readVideoMetadata(media, files, clip(u"rotated-90.mp4"_s)));
    // The turned clip reports 9:16, which shows that the rotation stored in a real file reaches
    // displayAspectRatio().
    EXPECT_NEAR(turned.aspectRatio, 0.5625, 1e-9);
}

TEST_F(VideoMetadataFileTest, RefusesWhatIsNoRegularFileWithoutReadingIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // mkfifo() takes the raw bytes of the name, and the array is kept so that the same bytes can
    // form the URL below.
    const QByteArray fifo = QFile::encodeName(dir.filePath(u"pipe.mp4"_s));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer comes, and /dev/zero has no end, so reading
    // either could hang the test. A directory and a missing file complete the set, and all four
    // must give the same error from both entry points.
    for (const QUrl& url : {fileURLFromFileSystemPath(fifo), QUrl::fromLocalFile(u"/dev/zero"_s),
                            QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(dir.filePath(u"none.mp4"_s))}) {
        SCOPED_TRACE(url.toString().toStdString());
        EXPECT_EQ(failureOf([&] { await(inspectRelinkCandidate(media, files, url)); }),
                  VideoUtils::VideoError::Kind::fileNotFound);
        EXPECT_EQ(failureOf([&] { await(readVideoMetadata(media, files, url)); }), VideoUtils::VideoError::Kind::fileNotFound);
    }
}

// A transcript comes from sound, so a clip without an audio track cannot be its source. The second
// clip shows that the refusal is due to the missing track and not to the inspection itself.
TEST_F(VideoMetadataFileTest, TheInspectionRefusesAClipWithoutSound) {
    EXPECT_EQ(failureOf([&] { await(inspectRelinkCandidate(media, files, clip(u"silent.mp4"_s))); }),
              VideoUtils::VideoError::Kind::noAudioTrack);
    const VideoUtils::VideoProbe probe = await(inspectRelinkCandidate(media, files, clip(u"quarter.mp4"_s)));
    EXPECT_EQ(probe.audioTrackCount, 1);
    EXPECT_EQ(probe.pixelWidth, 160);
}

// Bookmarks that can be made to fail.
class FailableBookmarks final : public SecurityScopedBookmarks {
public:
    std::optional<Resolved> resolve(const QByteArray& data, QString* error) const override {
        return PlainPathBookmarks::shared().resolve(data, error);
    }
    // Counts its calls from 1 and fails from the call numbered failFrom onward. With failFrom at 2
    // the first bookmark is made and the second is refused; left empty, it passes every call on.
    std::optional<QByteArray> create(const QUrl& url, QString* error) const override {
        ++created;
        if (failFrom && created >= *failFrom) {
            *error = u"The bookmark could not be made."_s;
            return std::nullopt;
        }
        return PlainPathBookmarks::shared().create(url, error);
    }
    std::optional<QString> recordedPath(const QByteArray& data) const override {
        return PlainPathBookmarks::shared().recordedPath(data);
    }
    // Each start adds an entry and each stop removes one, so an empty list means that starts and
    // stops are balanced, even for the same URL opened twice.
    bool startAccessing(const QUrl& url) override {
        accessing.append(url);
        return true;
    }
    void stopAccessing(const QUrl& url) override { accessing.removeOne(url); }

    std::optional<int> failFrom;
    // Mutable because create() is const in the interface but has to count.
    mutable int created = 0;
    QList<QUrl> accessing;
};

// The relink over the app-wide state on a real library store. The page
// holds its own copy of the note, as the detail page does after an edit
// elsewhere replaced the list's object.
class VideoRelinkFlowTest : public ImportLibraryTest {
protected:
    VideoRelinkFlowTest() {
        VideoFixtures::shared().make({u"quarter.mp4"_s, u"silent.mp4"_s});
        chosen = QUrl::fromLocalFile(VideoFixtures::shared().path(u"quarter.mp4"_s));
        // Matches the real clip in name, size, duration, tracks and shape, so a note with this
        // identity links without a question. Tests that want a refusal or a question change it or
        // leave it out.
        stored = identity(u"quarter.mp4"_s, QFileInfo(chosen.toLocalFile()).size(), 2.0, 1, 160, 90);
    }

    void show(std::optional<OriginalVideoSourceIdentity> noteIdentity) {
        auto note = videoNote();
        note->setOriginalVideoSourceIdentity(noteIdentity);
        note->setCachedAudioDuration(2.0);
        // live is the library's object and page a second object with the same id. A relink has to
        // change both, and to take both back when it fails.
        live = loadOne(note);
        page = pageCopy();
        // The player is replaced by callbacks that write their names into calls, so a test can
        // compare the order as one list. The last callback collects the durations that were read
        // from the reopened video.
        relink = std::make_unique<VideoRelink>(
            VideoRelink::Services{dialogs, FfmpegVideoMedia::shared(), LinuxFileOps::shared(), bookmarks, *state,
                                  VideoRelink::Player{[this] { calls.append(u"unload"_s); },
                                                      [this](const QUrl& url) { calls.append(u"load "_s + url.fileName()); },
                                                      [this](double s) { calls.append(u"seek "_s + QString::number(s)); },
                                                      [this] { calls.append(u"no active cue"_s); }},
                                  {}, [this](double duration) { loadedDurations.append(duration); }},
            page);
    }

    // Another object of the same note, as the list's.
    std::shared_ptr<Message> pageCopy() const {
        // Goes through the stored row form, so the copy holds what the library would save and
        // shares no state with live.
        return std::shared_ptr<Message>(messageFromRow(messageRowJson(*live), fixture.clock));
    }

    void run(const QUrl& file, std::function<void()> answer = {}) {
        // Taken before the relink starts, because a coroutine may run up to its first wait inside
        // the call, and an alert shown there would otherwise count as an old one.
        const qsizetype shown = dialogs.count();
        QCoro::Task<> task = relink->relinkVideo(file);
        // The answer has to come while the task is waiting for it, hence between the start and
        // runTask(). Relinks that should ask nothing pass no answer.
        if (answer) {
            ASSERT_TRUE(spinUntil([&] { return dialogs.count() > shown; }));
            answer();
        }
        runTask(std::move(task));
    }

    // Compares with before, so a test sets that to the identity it gives to show(). An older note
    // leaves both empty. The bookmark must be gone too, since videoNote() has none.
    void expectUnchanged(const Message& note) const {
        EXPECT_EQ(note.originalVideoURLString(), u"file:///gone/talk.mp4"_s);
        EXPECT_EQ(note.originalVideoSourceIdentity(), before);
        EXPECT_EQ(note.originalVideoBookmarkData(), std::nullopt);
    }

    void startRelinkWithHeldFailingWrite();

    FakeDialogService dialogs;
    FailableBookmarks bookmarks;
    // Kept in the fixture so that one function can start the relink and the test can finish it
    // later.
    std::optional<RunningTask<void>> relinking;
    QUrl chosen;
    OriginalVideoSourceIdentity stored;
    std::optional<OriginalVideoSourceIdentity> before;
    std::shared_ptr<Message> live;
    std::shared_ptr<Message> page;
    std::unique_ptr<VideoRelink> relink;
    QStringList calls;
    QList<double> loadedDurations;
};

TEST_F(VideoRelinkFlowTest, LinksBothObjectsWritesTheLibraryAndReopensFromTheStart) {
    before = stored;
    show(stored);
    relink->locateVideo();
    // An ASSERT, because the checks after it read the last panel and mean nothing without one.
    ASSERT_EQ(dialogs.filePanelCount(), 1);
    EXPECT_EQ(dialogs.lastFilePanel().title, u"Locate Video"_s);
    EXPECT_EQ(dialogs.lastFilePanel().message, u"Choose the original video for this transcript."_s);
    EXPECT_FALSE(dialogs.lastFilePanel().multipleSelection);
    dialogs.pickFiles({chosen});
    // Picking a file only starts the work. The end of the relink and the reading of the new
    // duration are separate events, and the checks below need both.
    ASSERT_TRUE(spinUntil([&] { return !relink->pageState().isRelinkingVideo && !loadedDurations.isEmpty(); }));

    const QString expectedURL = relinkedVideoURLString(chosen);
    // The page's object, the library's object and a fresh read from disk must agree; checking the
    // first two alone would not show that anything was written.
    for (const std::shared_ptr<Message>& note : {page, live, onDisk(live->id())}) {
        EXPECT_EQ(note->originalVideoURLString(), expectedURL);
        EXPECT_EQ(note->originalVideoBookmarkData(), PlainPathBookmarks::shared().create(chosen, nullptr));
        ASSERT_TRUE(note->originalVideoSourceIdentity());
        EXPECT_EQ(note->originalVideoSourceIdentity()->filename, u"quarter.mp4"_s);
        // Relinking replaces the reference to the video but must leave the transcript's own audio
        // duration alone.
        EXPECT_EQ(note->cachedAudioDuration(), 2.0);
    }
    const VideoRelinkPageState& shown = relink->pageState();
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_FALSE(shown.showingError);
    ASSERT_TRUE(shown.accessedVideoURL);
    EXPECT_EQ(shown.accessedVideoURL->fileName(), u"quarter.mp4"_s);
    // The old video is unloaded before the new one is loaded; then the position and the active cue
    // are reset, so that no cue from the former playback stays marked.
    EXPECT_EQ(calls, (QStringList{u"unload"_s, u"load quarter.mp4"_s, u"seek 0"_s, u"no active cue"_s}));
    EXPECT_NEAR(shown.videoAspectRatio, 160.0 / 90.0, 1e-9);
    // Access to the chosen file was needed only for inspecting and linking it, and has been given
    // back by now.
    EXPECT_TRUE(bookmarks.accessing.isEmpty());
    // Built from the values the page shows, because the measured duration is only about 2 s and
    // cannot be written out here.
    EXPECT_TRUE(ownLines().contains(videoMetadataLogLine({shown.videoDuration, shown.videoAspectRatio})));
    // The page keeps its access to the reopened video while it shows it, so the test has to end
    // it.
    stopAccessingOriginalVideo(*page, *shown.accessedVideoURL);
}

TEST_F(VideoRelinkFlowTest, CancelingThePanelDoesNothing) {
    before = stored;
    show(stored);
    relink->locateVideo();
    dialogs.cancelFilePanel();
    EXPECT_FALSE(relink->pageState().isRelinkingVideo);
    // No inspection may start without a file, so the note keeps its old address, identity and
    // bookmark.
    expectUnchanged(*page);
}

TEST_F(VideoRelinkFlowTest, RefusesAnotherVideoAndAClipWithoutSound) {
    OriginalVideoSourceIdentity longer = stored;
    // 600 s against the clip's 2 s is far beyond the tolerance of 6 s, so the refusal comes
    // without a question.
    longer.duration = 600;
    before = longer;
    show(longer);
    run(chosen);
    EXPECT_EQ(relink->pageState().errorMessage, u"The selected video does not match this transcript."_s);
    EXPECT_TRUE(relink->pageState().showingError);
    expectUnchanged(*page);
    expectUnchanged(*live);

    // A second attempt on the same relink: the first refusal must not block it, and its own
    // message replaces the earlier one.
    run(QUrl::fromLocalFile(VideoFixtures::shared().path(u"silent.mp4"_s)));
    EXPECT_EQ(relink->pageState().errorMessage, VideoUtils::VideoError(VideoUtils::VideoError::Kind::noAudioTrack).userText());
    expectUnchanged(*page);
    EXPECT_FALSE(relink->pageState().isRelinkingVideo);
    // The player was not touched in either attempt, so what was open before a refused choice stays
    // open.
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(VideoRelinkFlowTest, AsksAboutAnOlderNoteAndLinksOnlyWhenConfirmed) {
    // Without a stored identity the audio's 2.0 s is compared and fits, but quarter.mp4 is not
    // talk.mp4, which leads to the question about a changed file.
    show(std::nullopt);
    // Button 1 is Cancel and button 0 Link Video, in the order of the list checked below.
    run(chosen, [&] { dialogs.press(1); });
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, u"Confirm this video"_s);
    EXPECT_EQ(dialogs.last().buttons, (QStringList{u"Link Video"_s, u"Cancel"_s}));
    EXPECT_EQ(dialogs.last().message,
              u"This file has a different name or size, but its duration and media tracks match. Link “quarter.mp4” anyway?"_s);
    expectUnchanged(*page);
    EXPECT_FALSE(relink->pageState().showingError);

    // Without audio duration the first check falls to the unverified question.
    live->setCachedAudioDuration(std::nullopt);
    page = pageCopy();
    // A new relink is needed because the first one still holds the earlier copy. It gets no player
    // callbacks, as this part looks only at the question and the link.
    relink = std::make_unique<VideoRelink>(
        VideoRelink::Services{dialogs, FfmpegVideoMedia::shared(), LinuxFileOps::shared(), bookmarks, *state, {}, {}, {}},
        page);
    run(chosen, [&] { dialogs.press(0); });
    ASSERT_EQ(dialogs.count(), 2);
    EXPECT_EQ(dialogs.last().title, u"Could not fully verify this video"_s);
    EXPECT_TRUE(dialogs.last().message.contains(u"“quarter.mp4”"_s));
    // The confirmed link stores an identity, so the note no longer counts as an older one the next
    // time its video is sought.
    EXPECT_EQ(onDisk(live->id())->originalVideoSourceIdentity()->filename, u"quarter.mp4"_s);
    EXPECT_EQ(live->originalVideoURLString(), relinkedVideoURLString(chosen));
    if (relink->pageState().accessedVideoURL)
        stopAccessingOriginalVideo(*page, *relink->pageState().accessedVideoURL);
}

TEST_F(VideoRelinkFlowTest, AFailedLibraryWriteRestoresBothObjects) {
    before = stored;
    show(stored);
    const QByteArray onDiskBefore = indexBytes();
    // Two renames are set to fail, so that a second attempt does not get through either.
    fixture.fileOps.failNext(FileOps::Op::rename, ENOSPC);
    fixture.fileOps.failNext(FileOps::Op::rename, ENOSPC);
    run(chosen);
    EXPECT_EQ(relink->pageState().errorMessage, u"Murmurscribe could not save the new video location."_s);
    // Both objects had already taken the new video when the write failed, so this checks that they
    // were put back and not that they were left alone.
    expectUnchanged(*page);
    expectUnchanged(*live);
    // The file on disk still names the old video, so memory and library agree again after the
    // failure.
    EXPECT_EQ(onDisk(live->id())->originalVideoURLString(), u"file:///gone/talk.mp4"_s);
    EXPECT_FALSE(relink->pageState().isRelinkingVideo);
}

// A relink whose library write will fail, held on the persistence queue
// until the test has looked: the objects already hold the new video.
void VideoRelinkFlowTest::startRelinkWithHeldFailingWrite() {
    before = stored;
    show(stored);
    fixture.fileOps.failNext(FileOps::Op::rename, ENOSPC);
    fixture.fileOps.failNext(FileOps::Op::rename, ENOSPC);
    // Has to come before the relink starts; otherwise the write could fail and the objects be put
    // back before the test sees them changed.
    fixture.fileOps.holdOtherThreads();
    relinking.emplace(relink->relinkVideo(chosen));
    // The write is asked for right after the objects change.
    const QString relinked = relinkedVideoURLString(chosen);
    // Also stops when the task is done, so a relink that ends too early fails at the next line at
    // once instead of using up the whole wait.
    ASSERT_TRUE(spinUntil([&] { return relinking->done() || live->originalVideoURLString() == relinked; }));
    ASSERT_FALSE(relinking->done());
    EXPECT_TRUE(relink->pageState().isRelinkingVideo);
    // Together with the wait above this shows that both objects change before the write has
    // answered, the state the two tests below start from.
    EXPECT_EQ(page->originalVideoURLString(), relinked);
}

// The write is awaited: an object that moved on while it was written keeps
// what it holds when the write fails; the other goes back.
TEST_F(VideoRelinkFlowTest, AWriteThatFailsLateTakesBackOnlyTheObjectsStillRelinked) {
    startRelinkWithHeldFailingWrite();
    // Stands for another change that reaches the library's object during the write. Putting the
    // old address back over it would lose that newer change.
    live->setOriginalVideoURLString(u"file:///elsewhere/other.mp4"_s);
    // Only now can the held rename run and fail, after the change above is in place.
    fixture.fileOps.releaseOtherThreads();
    ASSERT_TRUE(spinUntil([&] { return relinking->done(); }));
    EXPECT_EQ(relink->pageState().errorMessage, u"Murmurscribe could not save the new video location."_s);
    expectUnchanged(*page);
    // The two objects are judged separately: the page's still held the relinked address and went
    // back, this one did not and kept its own.
    EXPECT_EQ(live->originalVideoURLString(), u"file:///elsewhere/other.mp4"_s);
    EXPECT_FALSE(relink->pageState().isRelinkingVideo);
}

// A page closed while its write is awaited still has both objects taken
// back when the write fails.
TEST_F(VideoRelinkFlowTest, APageClosedBeforeAFailedWriteAnswersStillTakesBackBothObjects) {
    startRelinkWithHeldFailingWrite();
    // The task lives in the fixture and goes on without the relink object, so what it needs for
    // taking the objects back must not belong to that object. The error message cannot be checked
    // afterwards, as it went with the page state.
    relink.reset();
    fixture.fileOps.releaseOtherThreads();
    ASSERT_TRUE(spinUntil([&] { return relinking->done(); }));
    expectUnchanged(*page);
    expectUnchanged(*live);
    EXPECT_EQ(onDisk(live->id())->originalVideoURLString(), u"file:///gone/talk.mp4"_s);
    // The access to the chosen file has to end as well, even though the page that began it is
    // gone.
    EXPECT_TRUE(bookmarks.accessing.isEmpty());
}

TEST_F(VideoRelinkFlowTest, ABookmarkThatCannotBeMadeRestoresTheFirstObject) {
    before = stored;
    show(stored);
    // Each object gets a bookmark of its own. The first succeeds and its object is changed; the
    // second fails, and that change has to be undone.
    bookmarks.failFrom = 2;
    run(chosen);
    // The text from the bookmark call itself is shown, not a general message about saving.
    EXPECT_EQ(relink->pageState().errorMessage, u"The bookmark could not be made."_s);
    expectUnchanged(*page);
    expectUnchanged(*live);
}

TEST_F(VideoRelinkFlowTest, AVideoThatCannotBeReopenedIsRestoredAndWrittenAgain) {
    before = stored;
    show(stored);
    // The check passed in answers false for every path, so the page cannot open the video although
    // the clip exists. It has to be in place before the relink, which opens the video through this
    // object.
    page->setOriginalVideoAccess(
        std::make_unique<OriginalVideoAccess>(PlainPathBookmarks::shared(), [](const QString&) { return false; }));
    run(chosen);
    EXPECT_EQ(relink->pageState().errorMessage, u"Murmurscribe could not reopen the selected video."_s);
    expectUnchanged(*page);
    expectUnchanged(*live);
    // By the time reopening fails, the new address has been saved. Putting back the objects alone
    // would leave it in the library, so the old one must be written a second time.
    EXPECT_EQ(onDisk(live->id())->originalVideoURLString(), u"file:///gone/talk.mp4"_s);
    // No URL may stay recorded as accessed when the opening failed, or the page would later end an
    // access that it does not hold.
    EXPECT_FALSE(relink->pageState().accessedVideoURL);
}

} // namespace
