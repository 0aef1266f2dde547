/*
 * Drives the import admission from both of its entries, files dropped on the window and files
 * picked in the panel, and checks what reaches the import and what is refused. A single media file
 * goes to the import of its kind, while several items go through one batch. A refusal shows up in
 * three places that the tests read together: a log line, a breadcrumb of reason and time in the
 * settings, and an alert. Work after a drop or pick is posted, so the event loop has to run before
 * results are read. The closing tests cover recognising media by name or content, including file
 * names that are not valid UTF-8.
 */
#include "ui/mainwindow/ImportAdmissionViewModel.h"

#include "core/FileURLBytes.h"
#include "state/MessageFilterOption.h"
#include "state/StateHarness.h"
#include "diagnostics/SupportBreadcrumbs.h"
#include "fakes/import/FakeMediaImportControl.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeDialogService.h"
#include "support/ByteNamedFiles.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "ui/design/AccessibilityTexts.h"
#include "ui/design/VoiceOverStateAnnouncer.h"

#include <QFile>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

using ImportCall = FakeMediaImportControl::Call;

// What a WAV file starts with; a file without extension is audio by it.
const QByteArray kWavStart = QByteArray("RIFF") + QByteArray::fromHex("24000000") + "WAVEfmt "
                             + QByteArray::fromHex("10000000010001004000000080000000020010006461746100000000");

// Holds the view model over fakes that record what it asks for. Calls, alerts, log lines and
// settings pile up during a test, so a test that goes through several rows resets what it compares
// before each row.
class ImportAdmissionViewModelTest : public testing::Test {
protected:
    // The hooks read the fixture's fields when they are called, so a test can flip onboarding or
    // fallback on a view model that already exists. Calling this again gives a second view model
    // over the same fakes.
    std::unique_ptr<ImportAdmissionViewModel> makeAdmission() {
        return std::make_unique<ImportAdmissionViewModel>(
            *state, imports, harness.settings, harness.clock, dialogs, voiceOver,
            ImportAdmissionViewModel::Hooks{
                .isShowingOnboarding = [this] { return onboarding; },
                .showHomeList = [this] { ++homeListShown; },
                .isLibraryInFallbackState = [this] { return fallback; },
            });
    }

    // The drop as the window delivers it, and what it started on the next
    // turns of the event loop.
    bool drop(const QList<QUrl>& urls) {
        // The return value is settled before the posted work runs; it tells whether the drop was
        // taken, not whether anything was imported. A refused text file still gives true.
        const bool taken = admission->handleDrop(urls);
        runPostedWork();
        return taken;
    }
    // Answers the panel that openImportPanel() put up, so that call has to come first.
    void pick(const QList<QUrl>& files) {
        dialogs.pickFiles(files);
        runPostedWork();
    }

    // Builds a URL without creating the file, so whatever is decided about it comes from the name.
    QUrl file(const QString& name) const { return QUrl::fromLocalFile(folder.file(name)); }
    // For files whose content has to decide. The QFile closes as the function returns, so the
    // bytes are written out before the caller uses the URL. The open is checked with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    QUrl writtenFile(const QString& name, const QByteArray& bytes) const {
        QFile out(folder.file(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(out.fileName());
    }

    // The drop and import lines, in order.
    QStringList importLines() const {
        // Other log lines are dropped so that tests can compare the whole list exactly. Where a
        // drop is logged, index 0 is its "perform" line, which is why many tests start at value(1)
        // or mid(1).
        QStringList lines = log.lines();
        lines.removeIf([](const QString& line) { return !line.startsWith(u"[Drop]") && !line.startsWith(u"[Import]"); });
        return lines;
    }
    // Empty until a refusal has been recorded. It lives in the settings and is not cleared between
    // the steps of a test.
    std::optional<QString> rejection() const {
        return harness.settings.stringValue(QString::fromLatin1(SupportBreadcrumbs::kLastImportRejectionKey));
    }
    std::optional<double> rejectionAt() const {
        return harness.settings.doubleValue(QString::fromLatin1(SupportBreadcrumbs::kLastImportRejectionAtKey));
    }
    QStringList alertTitles() const {
        QStringList titles;
        for (qsizetype i = 0; i < dialogs.count(); ++i)
            titles.append(dialogs.alert(i).title);
        return titles;
    }
    // The event loop runs so that work posted by the change is done before the test acts on it.
    void setRecording(bool recording) {
        state->setRecording(recording);
        runPostedWork();
    }

    TempDir folder;
    StateHarness harness;
    // Members are initialised in the order they are declared, so the harness must stand above the
    // state it makes.
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeMediaImportControl imports;
    FakeDialogService dialogs;
    FakeAnnouncer announcer;
    // Built from the announcer and the clock, so both stay above it. It belongs to the fixture,
    // not to the view model, and is still there after a test resets admission.
    VoiceOverStateAnnouncer voiceOver{announcer, harness.clock};
    bool onboarding = false;
    bool fallback = false;
    int homeListShown = 0;
    LogCapture log;
    // Must stay last: makeAdmission() uses the members above, and destruction in reverse order
    // removes the view model before the objects it was given.
    std::unique_ptr<ImportAdmissionViewModel> admission = makeAdmission();
};

// Written out here instead of read from the code under test, so a change in the wording shown to
// the user fails these tests.
const QString kUnsupportedTitle = u"Unsupported file type"_s;
const QString kUnsupportedMessage = u"This file type is not supported"_s;
const QString kBlockedTitle = u"Recording in Progress"_s;
const QString kImportFailedTitle = u"Audio import failed"_s;

} // namespace

TEST_F(ImportAdmissionViewModelTest, aDroppedTextFileIsRefusedAndTheHomeListStaysAsItIs) {
    // The drop is taken at once; what follows waits for the event loop.
    EXPECT_TRUE(admission->handleDrop({file(u"notes.txt"_s)}));
    // Still no alert, although handleDrop() has returned: the refusal is part of the posted work.
    EXPECT_EQ(dialogs.count(), 0);
    runPostedWork();

    // Each quoted string in types stands for one item, with that item's types joined by commas, so
    // this is one item with two types.
    EXPECT_EQ(importLines(), (QStringList{
                                 uR"([Drop] perform items=1 types=["text/uri-list,text/plain"])"_s,
                                 u"[Import] rejected reason=unsupported entry=drop ext=txt"_s,
                             }));
    EXPECT_EQ(rejection(), u"unsupported"_s);
    // The fake clock has not been moved since the drop, so the times can be compared exactly.
    EXPECT_EQ(rejectionAt(), harness.clock.nowSeconds());
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, kUnsupportedTitle);
    EXPECT_EQ(dialogs.last().message, kUnsupportedMessage);
    EXPECT_EQ(dialogs.last().buttons, QStringList{u"OK"_s});
    EXPECT_EQ(dialogs.last().style, AlertSpec::Style::warning);
    EXPECT_TRUE(imports.calls.isEmpty());
    EXPECT_EQ(homeListShown, 0);
    EXPECT_EQ(state->selectedFilter(), MessageFilterOption::all);
}

// One dropped file goes straight to the import of its kind and shows the
// imported notes first; the case of the extension does not matter.
TEST_F(ImportAdmissionViewModelTest, aSingleDroppedMediaFileIsImportedByItsKind) {
    struct Case {
        QString name;
        QUrl url;
        QString operation;
    };
    // The first three files do not exist on disk and are judged by name. "recording" has no
    // extension, so it is written with the start of a WAV file for its content to decide.
    const Case cases[] = {
        {u"capital MP3"_s, file(u"Interview.MP3"_s), u"importAudioFile"_s},
        {u"caf by its extension"_s, file(u"memo.caf"_s), u"importAudioFile"_s},
        {u"video"_s, file(u"Clip.MKV"_s), u"importVideo"_s},
        {u"audio by its content"_s, writtenFile(u"recording"_s, kWavStart), u"importAudioFile"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // One fixture serves all rows. Without these resets a row could pass on the call, count or
        // filter left by the row before.
        imports.calls.clear();
        homeListShown = 0;
        state->setSelectedFilter(MessageFilterOption::all);

        EXPECT_TRUE(drop({c.url}));
        // A direct import leaves the last two fields empty; a batch fills them with the entry word
        // and 200 ms.
        EXPECT_EQ(imports.calls, (QList<ImportCall>{{c.operation, {c.url}, {}, {}}}));
        EXPECT_EQ(homeListShown, 1);
        EXPECT_EQ(state->selectedFilter(), MessageFilterOption::imported);
    }
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(rejection(), std::nullopt);
}

TEST_F(ImportAdmissionViewModelTest, aDropWhileRecordingIsRefusedWithTheRecordingAlert) {
    setRecording(true);
    EXPECT_TRUE(drop({file(u"a.mp3"_s)}));

    // value() gives an empty string when the line is missing, so the comparison fails instead of
    // reading past the end.
    EXPECT_EQ(importLines().value(1), u"[Import] rejected reason=recording entry=drop"_s);
    EXPECT_EQ(rejection(), u"recording"_s);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, kBlockedTitle);
    EXPECT_EQ(dialogs.last().message, u"Stop the current recording before importing a file."_s);
    EXPECT_TRUE(imports.calls.isEmpty());
    EXPECT_EQ(homeListShown, 0);
}

// Refused drops leave nothing but the perform line: no breadcrumb, no alert.
TEST_F(ImportAdmissionViewModelTest, dropsWithoutAnyURLOrDuringTheOnboardingAreRefusedSilently) {
    struct Case {
        QString name;
        QList<QUrl> urls;
        bool onboarding;
        QString performLine;
    };
    // A QUrl made of plain words has no scheme and is listed as text/plain. The onboarding row
    // holds a file that is imported at other times, so the hook is what refuses it.
    const Case cases[] = {
        {u"one text"_s, {QUrl(u"some words"_s)}, false, uR"([Drop] perform items=1 types=["text/plain"])"_s},
        {u"only texts"_s,
         {QUrl(u"first"_s), QUrl(u"second"_s)},
         false,
         uR"([Drop] perform items=2 types=["text/plain", "text/plain"])"_s},
        {u"nothing"_s, {}, false, u"[Drop] perform items=0 types=[]"_s},
        {u"onboarding"_s,
         {file(u"a.mp3"_s)},
         true,
         uR"([Drop] perform items=1 types=["text/uri-list,audio/mpeg"])"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        log.clear();
        onboarding = c.onboarding;
        EXPECT_FALSE(drop(c.urls));
        EXPECT_EQ(importLines(), QStringList{c.performLine});
    }
    EXPECT_EQ(rejection(), std::nullopt);
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_TRUE(imports.calls.isEmpty());
}

// Only files on this machine are imported; a dropped web address is an
// item that could not be read.
TEST_F(ImportAdmissionViewModelTest, aDroppedURLThatIsNoLocalFileIsReportedUnreadable) {
    // The drop is taken, unlike one of plain text, because the item is a URL; that it is not a
    // local file comes out in the posted work. The alert then joins the title of a failed import
    // with the message for an unsupported type.
    EXPECT_TRUE(drop({QUrl(u"https://example.com/talk.mp3"_s)}));

    EXPECT_EQ(importLines().value(1),
              uR"([Drop] unreadable item requested=text/uri-list registeredTypes=["text/uri-list"] item=QUrl error=none)"_s);
    EXPECT_EQ(rejection(), u"drop_unreadable"_s);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, kImportFailedTitle);
    EXPECT_EQ(dialogs.last().message, kUnsupportedMessage);
    EXPECT_TRUE(imports.calls.isEmpty());
}

TEST_F(ImportAdmissionViewModelTest, aMixedDropImportsTheMediaAndTellsOfTheRestOnlyAfterTheBatch) {
    // Keeps the batch pending so that the state during the import can be checked before it ends.
    imports.holdBatches = true;
    const QUrl audio = file(u"a.mp3"_s);
    EXPECT_TRUE(drop({audio, file(u"notes.txt"_s)}));

    EXPECT_EQ(importLines(), (QStringList{
                                 uR"([Drop] perform items=2 types=["text/uri-list,audio/mpeg", "text/uri-list,text/plain"])"_s,
                                 u"[Import] multi-file drop: items=2 files=2 unreadable=0 notFiles=0"_s,
                                 u"[Import] batch entry=drop files=1 skipped=1"_s,
                             }));
    // One media file is left, yet it goes through the batch: the number of items dropped decides
    // the path, not the number of usable files.
    EXPECT_EQ(imports.calls, (QList<ImportCall>{{u"importMediaBatch"_s, {audio}, u"drop"_s, 200ms}}));
    // The skipped notes.txt has been logged as skipped=1, but no alert or breadcrumb exists while
    // the batch runs.
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(rejection(), std::nullopt);
    EXPECT_EQ(homeListShown, 1);

    // Moving the clock separates the time of the drop from the time of the report. The breadcrumb
    // must carry the later one.
    harness.clock.advance(5.0);
    imports.releaseBatches();
    // The batch goes on through the event loop after its release, so the alert has to be waited
    // for.
    ASSERT_TRUE(spinUntil([this] { return dialogs.count() > 0; }));
    // The batch call stays at index 0, and the import of each file in it is recorded after it.
    EXPECT_EQ(imports.calls.value(1), (ImportCall{u"importMediaFile"_s, {audio}, {}, {}}));
    EXPECT_EQ(importLines().constLast(), u"[Import] rejected reason=unsupported entry=drop files=1"_s);
    EXPECT_EQ(rejection(), u"unsupported"_s);
    EXPECT_EQ(rejectionAt(), harness.clock.nowSeconds());
    EXPECT_EQ(alertTitles(), QStringList{kUnsupportedTitle});
}

TEST_F(ImportAdmissionViewModelTest, aMultiFileDropCountsTextItemsAndUnreadableItemsAsSkipped) {
    struct Case {
        QString name;
        QList<QUrl> urls;
        QStringList lines;
        qsizetype batchFiles;
    };
    // The counts add up. In the first row 3 items are 2 files, 0 unreadable and 1 that is no file,
    // so 1 is skipped; in the second, 2 items are both unreadable, so 2 are skipped. The final
    // refusal line repeats the skipped number as files.
    const Case cases[] = {
        {u"one of three is text"_s,
         {file(u"a.mp3"_s), QUrl(u"just text"_s), file(u"b.wav"_s)},
         {u"[Import] multi-file drop: items=3 files=2 unreadable=0 notFiles=1"_s,
          u"[Import] batch entry=drop files=2 skipped=1"_s,
          u"[Import] rejected reason=unsupported entry=drop files=1"_s},
         2},
        {u"none readable"_s,
         {QUrl(u"https://example.com/a.mp3"_s), QUrl(u"ftp://example.com/b.mp3"_s)},
         {u"[Drop] unreadable item in a multi-file drop: requested=text/uri-list error=none"_s,
          u"[Drop] unreadable item in a multi-file drop: requested=text/uri-list error=none"_s,
          u"[Import] multi-file drop: items=2 files=0 unreadable=2 notFiles=0"_s,
          u"[Import] batch entry=drop files=0 skipped=2"_s,
          u"[Import] rejected reason=unsupported entry=drop files=2"_s},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        log.clear();
        dialogs.clear();
        imports.calls.clear();
        EXPECT_TRUE(drop(c.urls));
        EXPECT_EQ(importLines().mid(1), c.lines);
        // With nothing to import there may be no call at all, which counts as 0. Otherwise the
        // first call is the batch, and the calls for its files follow.
        EXPECT_EQ(imports.calls.isEmpty() ? 0 : imports.calls.constFirst().urls.size(), c.batchFiles);
        EXPECT_EQ(alertTitles(), QStringList{kUnsupportedTitle});
        EXPECT_EQ(rejection(), u"unsupported"_s);
    }
}

// The skipped files are not told while the batch is refused as a whole.
TEST_F(ImportAdmissionViewModelTest, aBatchWhileRecordingIsRefusedForItsSupportedFiles) {
    setRecording(true);
    // files=2 in the refusal counts the two audio files; notes.txt is counted under skipped and
    // gets no alert of its own.
    EXPECT_TRUE(drop({file(u"a.mp3"_s), file(u"b.m4a"_s), file(u"notes.txt"_s)}));

    // mid(2) passes over the "perform" line and the line that sums up a multi-file drop.
    EXPECT_EQ(importLines().mid(2), (QStringList{
                                        u"[Import] batch entry=drop files=2 skipped=1"_s,
                                        u"[Import] rejected reason=recording entry=drop files=2"_s,
                                    }));
    EXPECT_EQ(rejection(), u"recording"_s);
    EXPECT_EQ(alertTitles(), QStringList{kBlockedTitle});
    EXPECT_TRUE(imports.calls.isEmpty());
    EXPECT_EQ(homeListShown, 0);
}

TEST_F(ImportAdmissionViewModelTest, aBatchLeavesTheHomeListAloneWhileTheLibraryIsInItsFallbackState) {
    fallback = true;
    EXPECT_TRUE(drop({file(u"a.mp3"_s), file(u"b.mp3"_s)}));
    // The fallback state does not stop the import; it just keeps the list and its filter from
    // moving.
    EXPECT_EQ(imports.calls.value(0).operation, u"importMediaBatch"_s);
    EXPECT_EQ(homeListShown, 0);
    EXPECT_EQ(state->selectedFilter(), MessageFilterOption::all);

    // The same view model is used again, so the hook has to be asked for each batch and not once
    // at construction.
    fallback = false;
    EXPECT_TRUE(drop({file(u"a.mp3"_s), file(u"b.mp3"_s)}));
    EXPECT_EQ(homeListShown, 1);
    EXPECT_EQ(state->selectedFilter(), MessageFilterOption::imported);
}

TEST_F(ImportAdmissionViewModelTest, onlyABatchOfSeveralFilesIsAnnounced) {
    // Two items, but one media file: the announcement goes by the files imported, not by the items
    // dropped.
    EXPECT_TRUE(drop({file(u"a.mp3"_s), file(u"notes.txt"_s)}));
    EXPECT_TRUE(announcer.posted.isEmpty());

    EXPECT_TRUE(drop({file(u"a.mp3"_s), file(u"b.mp3"_s)}));
    // The start carries the number of files, 2, and the end carries none. Both have high priority,
    // and the start comes first.
    EXPECT_EQ(announcer.posted, (QList<FakeAnnouncer::Posted>{
                                    {kImportStartedAnnouncement.text(2), AnnouncementPriority::high},
                                    {kImportFinishedAnnouncement.text(), AnnouncementPriority::high},
                                }));
}

TEST_F(ImportAdmissionViewModelTest, theImportButtonOffersAudioAndVideoFiles) {
    admission->openImportPanel();
    ASSERT_EQ(dialogs.filePanelCount(), 1);
    const FilePanelSpec& panel = dialogs.lastFilePanel();
    EXPECT_EQ(panel.title, u"Import Audio or Video"_s);
    EXPECT_EQ(panel.message, u"Select an audio or video file to transcribe"_s);
    for (const QString& pattern : {u"*.mp3"_s, u"*.wav"_s, u"*.caf"_s, u"*.flac"_s, u"*.mkv"_s, u"*.mov"_s, u"*.qt"_s,
                                   u"*.mts"_s}) {
        SCOPED_TRACE(pattern.toStdString());
        // A count of exactly 1 also fails on a pattern listed twice, for example by both the audio
        // and the video extensions.
        EXPECT_EQ(panel.fileNamePatterns.count(pattern), 1);
    }
    EXPECT_FALSE(panel.fileNamePatterns.contains(u"*.txt"_s));
    EXPECT_FALSE(panel.fileNamePatterns.contains(u"*.pdf"_s));
}

TEST_F(ImportAdmissionViewModelTest, oneFileFromThePanelIsImportedDirectlyAndSeveralAsABatch) {
    admission->openImportPanel();
    pick({file(u"talk.mov"_s)});
    EXPECT_EQ(imports.calls, (QList<ImportCall>{{u"importVideo"_s, {file(u"talk.mov"_s)}, {}, {}}}));
    EXPECT_EQ(homeListShown, 1);
    EXPECT_EQ(state->selectedFilter(), MessageFilterOption::imported);
    // A direct import from the panel writes no line. There is no "perform" line either, since
    // nothing was dropped.
    EXPECT_TRUE(importLines().isEmpty());

    imports.calls.clear();
    admission->openImportPanel();
    pick({file(u"a.mp3"_s), file(u"b.wav"_s)});
    // The entry word tells the two ways in apart: "button" for the panel, "drop" for the window.
    EXPECT_EQ(importLines(), QStringList{u"[Import] batch entry=button files=2 skipped=0"_s});
    EXPECT_EQ(imports.calls.value(0),
              (ImportCall{u"importMediaBatch"_s, {file(u"a.mp3"_s), file(u"b.wav"_s)}, u"button"_s, 200ms}));

    imports.calls.clear();
    admission->openImportPanel();
    // Cancelling is no refusal, so it must leave neither an import nor an alert.
    dialogs.cancelFilePanel();
    EXPECT_TRUE(imports.calls.isEmpty());
    EXPECT_EQ(dialogs.count(), 0);
}

// The panel stays open beside the window, so a recording may have started
// since; the video import would not refuse on its own.
TEST_F(ImportAdmissionViewModelTest, aFilePickedWhileRecordingIsRefusedLikeADrop) {
    // The order is the point: recording starts after the panel is open, so a check made on opening
    // would let this file through. The check has to be made when the files are answered.
    admission->openImportPanel();
    setRecording(true);
    pick({file(u"talk.mov"_s)});

    EXPECT_EQ(importLines(), QStringList{u"[Import] rejected reason=recording entry=button"_s});
    EXPECT_EQ(rejection(), u"recording"_s);
    EXPECT_EQ(alertTitles(), QStringList{kBlockedTitle});
    EXPECT_TRUE(imports.calls.isEmpty());
    EXPECT_EQ(homeListShown, 0);
}

// The panel takes any existing file whose name is typed in.
TEST_F(ImportAdmissionViewModelTest, aPickedFileOfAnotherKindIsRefusedLikeADrop) {
    admission->openImportPanel();
    pick({file(u"notes.txt"_s)});

    // The line has the same form as for a dropped file, with entry=button and the extension that
    // was refused.
    EXPECT_EQ(importLines(), QStringList{u"[Import] rejected reason=unsupported entry=button ext=txt"_s});
    EXPECT_EQ(rejection(), u"unsupported"_s);
    EXPECT_EQ(alertTitles().size(), 1);
    EXPECT_TRUE(imports.calls.isEmpty());
    EXPECT_EQ(homeListShown, 0);
}

TEST_F(ImportAdmissionViewModelTest, everyRefusalReplacesTheBreadcrumb) {
    EXPECT_TRUE(drop({file(u"notes.txt"_s)}));
    const double first = harness.clock.nowSeconds();
    EXPECT_EQ(rejectionAt(), first);

    // A minute apart, the second refusal overwrites both values: "unsupported" at first becomes
    // "recording" at first + 60.
    harness.clock.advance(60.0);
    setRecording(true);
    EXPECT_TRUE(drop({file(u"a.mp3"_s)}));
    EXPECT_EQ(rejection(), u"recording"_s);
    EXPECT_EQ(rejectionAt(), first + 60.0);
}

TEST_F(ImportAdmissionViewModelTest, withoutMediaImportTheButtonSaysSoAndNoDropIsTaken) {
    EXPECT_TRUE(admission->isImportAvailable());
    EXPECT_EQ(admission->importButtonHelpText(), u"Import audio or video file"_s);

    // The second view model is made after the flag changes, so the test does not depend on whether
    // availability is read at construction or later.
    imports.available = false;
    const std::unique_ptr<ImportAdmissionViewModel> unavailable = makeAdmission();
    EXPECT_FALSE(unavailable->isImportAvailable());
    EXPECT_EQ(unavailable->importButtonHelpText(), u"Import is not available yet"_s);
    // The label names the button and stays the same; the help text alone tells that import is
    // unavailable.
    EXPECT_EQ(unavailable->importButtonAccessibilityLabel(), u"Import audio or video file"_s);

    // Called directly because drop() goes to the fixture's own view model, for which import was
    // available when it was made.
    EXPECT_FALSE(unavailable->handleDrop({file(u"a.mp3"_s)}));
    unavailable->openImportPanel();
    EXPECT_EQ(dialogs.filePanelCount(), 0);
    EXPECT_TRUE(importLines().isEmpty());
    EXPECT_TRUE(imports.calls.isEmpty());
}

TEST_F(ImportAdmissionViewModelTest, isRecordingNotifiesOnlyOnARealChange) {
    // Of the three calls below, the repeated true must stay silent, so false to true and true to
    // false make 2 signals.
    QSignalSpy changes(admission.get(), &ImportAdmissionViewModel::isRecordingChanged);
    setRecording(true);
    setRecording(true);
    EXPECT_TRUE(admission->isRecording());
    setRecording(false);
    EXPECT_FALSE(admission->isRecording());
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(ImportAdmissionViewModelTest, anImportThatThrowsEndsInTheImportAlert) {
    // The failure stays set, so it meets both the single import and the batch below. The log line
    // takes the error's code and the alert takes its message.
    imports.failure = Error(u"audio_decoding_failed"_s, u"The file could not be read."_s, u"decoder refused"_s);
    EXPECT_TRUE(drop({file(u"a.mp3"_s)}));
    EXPECT_EQ(importLines().constLast(), u"[Import] failed entry=drop error=audio_decoding_failed"_s);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, kImportFailedTitle);
    EXPECT_EQ(dialogs.last().message, u"The file could not be read."_s);

    // A failed batch still ends the batch the screen reader was told of.
    EXPECT_TRUE(drop({file(u"a.mp3"_s), file(u"b.mp3"_s)}));
    EXPECT_EQ(importLines().constLast(), u"[Import] failed entry=drop error=audio_decoding_failed"_s);
    // Index 0 is the start of the batch and index 1 its end; the single import before it announced
    // nothing.
    EXPECT_EQ(announcer.posted.value(1).text, kImportFinishedAnnouncement.text());
    EXPECT_EQ(dialogs.count(), 2);
}

TEST_F(ImportAdmissionViewModelTest, aBatchOutlivingTheWindowStillEndsItsAnnouncementAndNothingElse) {
    imports.holdBatches = true;
    // notes.txt is in the drop on purpose: with the view model alive it would bring an alert and a
    // breadcrumb once the batch ends, and with the view model gone it must bring neither.
    EXPECT_TRUE(drop({file(u"a.mp3"_s), file(u"b.mp3"_s), file(u"notes.txt"_s)}));
    ASSERT_EQ(imports.heldBatchCount(), 1);
    // The batch is still held here, so what follows its release runs without the view model and
    // must not touch it.
    admission.reset();

    imports.releaseBatches();
    // The start was posted at the drop; the second announcement is the end, which a listener told
    // of the start still has to hear.
    ASSERT_TRUE(spinUntil([this] { return announcer.posted.size() == 2; }));
    EXPECT_EQ(announcer.posted.constLast().text, kImportFinishedAnnouncement.text());
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(rejection(), std::nullopt);
}

// isSupportedMediaFile() is static and is asked here without a view model or an event loop.
TEST(ImportAdmissionViewModel, knowsSupportedMediaByExtensionVideoOrOwnType) {
    const TempDir folder;
    const auto written = [&folder](const QString& name, const QByteArray& bytes) {
        QFile out(folder.file(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(out.fileName());
    };
    struct Case {
        QString name;
        QUrl url;
        bool supported;
    };
    // Files that are not written show that a known extension is enough. voice.opus is empty, so
    // its name has to supply the type, while "recording" is known by its bytes alone. notes.xyz
    // has neither a known extension nor content and gives false, not an error.
    const Case cases[] = {
        {u"capital WAV"_s, QUrl::fromLocalFile(folder.file(u"a.WAV"_s)), true},
        {u"wma"_s, QUrl::fromLocalFile(folder.file(u"old.wma"_s)), true},
        {u"video by extension"_s, QUrl::fromLocalFile(folder.file(u"clip.webm"_s)), true},
        {u"video by its type"_s, QUrl::fromLocalFile(folder.file(u"movie.qt"_s)), true},
        {u"audio type of another extension"_s, written(u"voice.opus"_s, {}), true},
        {u"audio by its content"_s, written(u"recording"_s, kWavStart), true},
        {u"text"_s, written(u"notes.txt"_s, "notes\n"), false},
        {u"missing file of an unknown kind"_s, QUrl::fromLocalFile(folder.file(u"notes.xyz"_s)), false},
        {u"pdf"_s, written(u"paper.pdf"_s, "%PDF-1.4\n"), false},
        // Playlists hold links, not sound, whatever media type they are filed under.
        {u"m3u playlist"_s, written(u"mix.m3u"_s, "#EXTM3U\nsong.mp3\n"), false},
        {u"pls playlist"_s, written(u"radio.pls"_s, "[playlist]\nFile1=http://example.com\n"), false},
        {u"asx playlist"_s, written(u"show.asx"_s, "<asx version=\"3.0\"></asx>\n"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(ImportAdmissionViewModel::isSupportedMediaFile(c.url), c.supported);
    }
}

// A name that is no UTF-8 is dropped as the URI list carries it: the import
// gets the URL whose bytes name that very file, and the admission looks at
// that file (its content decides where the name does not).
TEST_F(ImportAdmissionViewModelTest, aDroppedFileWhoseNameIsNoTextReachesTheImportWithItsBytes) {
    // The bytes ff and fe do not occur in UTF-8, so a QString cannot carry these names intact. The
    // paths therefore stay QByteArray from writing the file to the last comparison.
    ByteNamedFiles named(folder.path());
    struct Case {
        const char* name;
        QByteArray path;
        QString operation;
        QString types;
    };
    // The types column shows what the log line knows before the content is read: memo has just
    // text/uri-list there, yet is imported as audio. In these literals a hex escape takes in each
    // hex digit that follows, so a name must not go on with 0-9 or a-f right after one.
    const Case cases[] = {
        {"video", named.write(QByteArray("clip-\xff\xfe.mp4"), {}), u"importVideo"_s,
         uR"(["text/uri-list,video/mp4"])"_s},
        {"audio by its content", named.write(QByteArray("memo-\xff\xfe"), kWavStart), u"importAudioFile"_s,
         uR"(["text/uri-list"])"_s},
        {"255 bytes", named.write(longestByteName(".m4a"), {}), u"importAudioFile"_s,
         uR"(["text/uri-list,audio/mp4"])"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        imports.calls.clear();
        log.clear();
        // What the drag's MIME data gives the drop area.
        QMimeData dragged;
        // A URI list holds encoded URLs, each line ending in CR LF. Parsing it back with urls()
        // puts the name through the same conversion as a real drag.
        dragged.setData(u"text/uri-list"_s, fileURLFromFileSystemPath(c.path).toEncoded() + "\r\n");
        const QList<QUrl> urls = dragged.urls();
        ASSERT_EQ(urls.size(), 1);

        EXPECT_TRUE(drop(urls));
        ASSERT_EQ(imports.calls.size(), 1);
        EXPECT_EQ(imports.calls[0].operation, c.operation);
        ASSERT_EQ(imports.calls[0].urls.size(), 1);
        // Compares the bytes of the path, which is what opening the file depends on.
        EXPECT_EQ(fileSystemPathOf(imports.calls[0].urls[0]), c.path);
        EXPECT_EQ(importLines().value(0), u"[Drop] perform items=1 types="_s + c.types);
    }
    EXPECT_EQ(dialogs.count(), 0);

    // Several such files go to the batch as they came.
    imports.calls.clear();
    const QList<QUrl> urls{fileURLFromFileSystemPath(cases[0].path), fileURLFromFileSystemPath(cases[1].path)};
    EXPECT_TRUE(drop(urls));
    // At least one, not exactly one: the imports of the single files are recorded after the batch
    // call.
    ASSERT_GE(imports.calls.size(), 1);
    EXPECT_EQ(imports.calls[0].operation, u"importMediaBatch"_s);
    ASSERT_EQ(imports.calls[0].urls.size(), 2);
    EXPECT_EQ(fileSystemPathOf(imports.calls[0].urls[0]), cases[0].path);
    EXPECT_EQ(fileSystemPathOf(imports.calls[0].urls[1]), cases[1].path);
}

// The panel answers URLs: a chosen name that is no UTF-8 reaches the import
// as its own bytes, alone or in a batch.
TEST_F(ImportAdmissionViewModelTest, aPickedFileWhoseNameIsNoTextReachesTheImportWithItsBytes) {
    ByteNamedFiles named(folder.path());
    const QByteArray video = named.write(QByteArray("clip-\xff\xfe.mp4"), {});
    const QByteArray longest = named.write(longestByteName(".m4a"), {});

    // First the file alone, which takes the direct path, then below it together with a second one,
    // which takes the batch path; each path hands on the URLs by itself.
    admission->openImportPanel();
    pick({fileURLFromFileSystemPath(video)});
    ASSERT_EQ(imports.calls.size(), 1);
    EXPECT_EQ(imports.calls[0].operation, u"importVideo"_s);
    ASSERT_EQ(imports.calls[0].urls.size(), 1);
    EXPECT_EQ(fileSystemPathOf(imports.calls[0].urls[0]), video);

    imports.calls.clear();
    admission->openImportPanel();
    pick({fileURLFromFileSystemPath(video), fileURLFromFileSystemPath(longest)});
    ASSERT_GE(imports.calls.size(), 1);
    EXPECT_EQ(imports.calls[0].operation, u"importMediaBatch"_s);
    ASSERT_EQ(imports.calls[0].urls.size(), 2);
    // The batch keeps the order in which the files were picked, and each path keeps its bytes.
    EXPECT_EQ(fileSystemPathOf(imports.calls[0].urls[0]), video);
    EXPECT_EQ(fileSystemPathOf(imports.calls[0].urls[1]), longest);
}

TEST(ImportAdmissionViewModel, aFileWhoseNameIsNoTextIsKnownByItsOwnBytes) {
    const TempDir folder;
    ByteNamedFiles named(folder.path());
    struct Case {
        const char* name;
        QUrl url;
        bool supported;
    };
    // write() puts a file on disk, while pathOf() gives just a path. "gone" therefore has neither
    // extension nor content and is refused, and "clip" is accepted by its extension alone,
    // whatever its case.
    const Case cases[] = {
        {"audio content, no extension", fileURLFromFileSystemPath(named.write("voice-\xff", kWavStart)), true},
        {"text content, no extension", fileURLFromFileSystemPath(named.write("notes-\xff", "words\n")), false},
        {"no such file", fileURLFromFileSystemPath(named.pathOf("gone-\xff")), false},
        {"video extension", fileURLFromFileSystemPath(named.pathOf("clip-\xfe.WEBM")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImportAdmissionViewModel::isSupportedMediaFile(c.url), c.supported);
    }
}
