// A note page's paragraph editor whose edit the library does not store, with
// nothing faked where the save fails: a meeting whose manifest on disk
// refuses the edit, and a recorded note whose index write finds the disk
// full. Save keeps the draft in the editor with an alert; leaving the page
// by Back or quitting hands the draft to the clipboard and closes the
// editor, and nothing on disk changes.
#include "state/library/meetingedits/MeetingEditsFixture.h"

#include "core/InFlightEditFlusher.h"
#include "export/SubtitleExportSavePanel.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeDialogService.h"
#include "support/SpinUntil.h"
#include "ui/detail/DetailPageTexts.h"
#include "ui/detail/DetailParagraphEditor.h"
#include "ui/detail/DetailExportServices.h"
#include "ui/detail/DetailedTranscriptionViewModel.h"
#include "ui/detail/paragraphs/TranscriptParagraph.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

namespace {

const QString kUnsavedDraftFlushKey = QString::fromUtf16(DetailParagraphEditor::kFlushKey);

// Two sides of a meeting, two of whose lines share the clock second 00:02,
// so that the page shows them as one paragraph.
const QString kSharedSecondParagraph = u"[00:02] Ana: The weather is fine today.\n[00:02] Me: Indeed it is."_s;
// That paragraph with the second line gone: a whole timed segment deleted.
const QString kSegmentDeletedDraft = u"[00:02] Ana: The weather is fine today."_s;

// A recorded note of three paragraphs, each on its own timed line.
const QString kRecordedText = u"Hello there.\n\nThe weather is fine today.\n\nWe meet at noon."_s;
const QString kRecordedLines = u"[00:00:00.000 --> 00:00:02.000]  Hello there.\n"
                               u"[00:00:02.000 --> 00:00:05.000]  The weather is fine today.\n"
                               u"[00:00:05.000 --> 00:00:07.500]  We meet at noon.\n"_s;
const QString kLovelyDraft = u"The weather is lovely today."_s;
// The store's account of an index save whose durable write and plain
// fallback both found no room.
const QString kFullDiskLine = u"[MessagePersistence] event=durable-write-fallback result=atomic-failed "
                              u"durableError=file#write<posix#ENOSPC atomicError=file#write<posix#ENOSPC"_s;

// Runs what waits for the event loop: the paragraph rebuild, alerts.
void settlePageTurns() {
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// How the user leaves the editor after a Save that was not stored.
enum class PageExit { back, quit };

class PageEditUnsavedDraftTest : public MeetingEditsTest {
protected:
    ~PageEditUnsavedDraftTest() override {
        page.reset();
        InFlightEditFlusher::shared().remove(kUnsavedDraftFlushKey);
    }

    // The note's page as the main window shows it: Back dismisses it, and
    // the dismissal tells the page it has gone.
    DetailedTranscriptionViewModel& openPage(const std::shared_ptr<Message>& note) {
        page.reset();
        page = std::make_unique<DetailedTranscriptionViewModel>(
            DetailedTranscriptionViewModel::Services{
                *state, fixture.settings, fixture.clock, dialogs, exportServices, &harness.pasteboard, &announcer,
                [this](const QString& text, double seconds) { toasts.append({text, seconds}); },
                [this] { page->disappeared(); }, true},
            note, false);
        page->appeared();
        fixture.clock.advance(0.0);
        settlePageTurns();
        return *page;
    }

    // A two-track meeting whose near side answers within the remote side's
    // second, its manifest written into its session folder.
    std::shared_ptr<Message> meetingWithSharedSecond(const QString& folder) {
        MeetingTranscript transcript = meeting(true);
        transcript.endDate = transcript.startDate.addSecs(9);
        transcript.segments.append(segment(SpeakerLabel::me(), 2.4, 3.4, u"Indeed it is."_s));
        writeManifest(transcript, folder);
        return loadOne(meetingNote(transcript, folder));
    }

    std::shared_ptr<Message> recordedNote() {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-01 09:00"_s, 1'772'355'600.0,
                                              MessageSourceType::recorded, std::nullopt);
        note->setRawText(kRecordedText);
        note->setText(kRecordedText);
        note->setRawTimestampedText(kRecordedLines);
        note->setTimestampedText(kRecordedLines);
        return loadOne(note);
    }

    // The disk is full for that many saves of the index: the durable write
    // and its plain fallback both fail.
    void fillDisk(int saves) {
        for (int save = 0; save < 2 * saves; ++save)
            fixture.fileOps.failNext(FileOps::Op::write, ENOSPC);
    }

    // Opens the paragraph, types the draft, presses Save and waits for its
    // answer: the editor closed, or the alert of a save not stored.
    void editAndSave(DetailedTranscriptionViewModel& shown, int paragraphId, const QString& draft) {
        shown.requestParagraphEdit(paragraphId);
        ASSERT_EQ(shown.editingParagraphId(), paragraphId);
        shown.setEditBuffer(draft);
        const qsizetype alerts = dialogs.count();
        shown.saveParagraphEdit();
        ASSERT_TRUE(spinUntil([&] { return shown.editingParagraphId() != paragraphId || dialogs.count() > alerts; }));
        settlePageTurns();
    }

    void leave(DetailedTranscriptionViewModel& shown, PageExit exit) {
        if (exit == PageExit::back)
            shown.back();
        else
            InFlightEditFlusher::shared().flushAll();
        settlePageTurns();
    }

    // The Save that was not stored: the editor keeps the draft, the error
    // alert shows.
    void expectDraftKeptWithAlert(DetailedTranscriptionViewModel& shown, int paragraphId, const QString& draft) {
        EXPECT_EQ(shown.editingParagraphId(), paragraphId);
        EXPECT_EQ(shown.editBuffer(), draft);
        EXPECT_TRUE(InFlightEditFlusher::shared().contains(kUnsavedDraftFlushKey));
        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_EQ(dialogs.last().title, DetailPageTexts::kError.text());
        EXPECT_EQ(dialogs.last().message, DetailPageTexts::kParagraphEditRangeUnavailable.text());
        EXPECT_TRUE(toasts.isEmpty());
        EXPECT_EQ(harness.pasteboard.string(), u"before"_s);
    }

    // After leaving: the draft on the clipboard, told by a toast only when
    // the page went, the editor closed, no second alert.
    void expectDraftOnClipboard(DetailedTranscriptionViewModel& shown, const QString& draft, PageExit exit) {
        EXPECT_EQ(shown.editingParagraphId(), -1);
        EXPECT_TRUE(shown.editBuffer().isEmpty());
        EXPECT_FALSE(InFlightEditFlusher::shared().contains(kUnsavedDraftFlushKey));
        EXPECT_EQ(harness.pasteboard.string(), draft);
        if (exit == PageExit::back) {
            ASSERT_EQ(toasts.size(), 1);
            EXPECT_EQ(toasts.first().text, u"Your unsaved edit was copied to the clipboard."_s);
            EXPECT_EQ(toasts.first().seconds, 4.0);
        } else {
            EXPECT_TRUE(toasts.isEmpty()) << "quitting shows no toast";
        }
        EXPECT_EQ(dialogs.count(), 1) << "no second alert once the page has gone";
    }

    struct Toast {
        QString text;
        double seconds = 0;
    };
    FakeDialogService dialogs;
    DetailExportServices exportServices;
    FakeAnnouncer announcer;
    QList<Toast> toasts;
    std::unique_ptr<DetailedTranscriptionViewModel> page;
};

} // namespace

TEST_F(PageEditUnsavedDraftTest, aMeetingEditTheManifestRefusesEndsOnTheClipboard) {
    int made = 0;
    for (const PageExit exit : {PageExit::back, PageExit::quit}) {
        SCOPED_TRACE(exit == PageExit::back ? "Back" : "quit");
        log.clear();
        dialogs.clear();
        toasts.clear();
        harness.pasteboard.setString(u"before"_s);
        const QString folder = sessionFolder(u"refused-on-page-"_s + QString::number(++made));
        const std::shared_ptr<Message> note = meetingWithSharedSecond(folder);
        const QString text = note->text();
        const QByteArray manifest = bytesOf(folder + u"/manifest.json"_s);
        const QByteArray index = indexBytes();

        DetailedTranscriptionViewModel& shown = openPage(note);
        ASSERT_EQ(shown.transcriptParagraphs().size(), 3);
        ASSERT_EQ(shown.transcriptParagraphs().at(1).text, kSharedSecondParagraph);
        editAndSave(shown, 1, kSegmentDeletedDraft);

        const QString refused = u"[MeetingEdit] Refused unsafe manifest update: Deleting an entire Meeting "
                                u"timestamp segment is not supported"_s;
        EXPECT_EQ(meetingEditLines(), QStringList{refused});
        expectDraftKeptWithAlert(shown, 1, kSegmentDeletedDraft);

        leave(shown, exit);

        expectDraftOnClipboard(shown, kSegmentDeletedDraft, exit);
        EXPECT_EQ(meetingEditLines(), QStringList(2, refused)) << "the page's going asked the manifest once more";
        EXPECT_EQ(bytesOf(folder + u"/manifest.json"_s), manifest);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"manifest.json"_s});
        EXPECT_EQ(note->text(), text);
        EXPECT_EQ(indexBytes(), index);
    }
}

TEST_F(PageEditUnsavedDraftTest, anEditTheFullDiskDoesNotStoreEndsOnTheClipboard) {
    for (const PageExit exit : {PageExit::back, PageExit::quit}) {
        SCOPED_TRACE(exit == PageExit::back ? "Back" : "quit");
        log.clear();
        dialogs.clear();
        toasts.clear();
        harness.pasteboard.setString(u"before"_s);
        const std::shared_ptr<Message> note = recordedNote();
        const QByteArray index = indexBytes();

        DetailedTranscriptionViewModel& shown = openPage(note);
        ASSERT_EQ(shown.transcriptParagraphs().size(), 3);
        ASSERT_EQ(shown.transcriptParagraphs().at(1).text, u"The weather is fine today."_s);
        // Full for the Save and still full when the page closes.
        fillDisk(2);
        editAndSave(shown, 1, kLovelyDraft);

        expectDraftKeptWithAlert(shown, 1, kLovelyDraft);
        EXPECT_EQ(note->text(), kRecordedText);

        leave(shown, exit);

        expectDraftOnClipboard(shown, kLovelyDraft, exit);
        EXPECT_EQ(log.lines().count(kFullDiskLine), 2) << "the Save and the page's going both met the full disk";
        EXPECT_EQ(note->text(), kRecordedText);
        EXPECT_EQ(note->editedText(), std::nullopt);
        EXPECT_EQ(indexBytes(), index);
        fixture.fileOps.clearFaults();
    }
}

// The disk had room again by the time the user left: leaving stores the
// draft instead of handing it on.
TEST_F(PageEditUnsavedDraftTest, aDiskWithRoomAgainByTheTimeThePageGoesStoresTheDraft) {
    harness.pasteboard.setString(u"before"_s);
    const std::shared_ptr<Message> note = recordedNote();
    DetailedTranscriptionViewModel& shown = openPage(note);
    fillDisk(1);
    editAndSave(shown, 1, kLovelyDraft);
    expectDraftKeptWithAlert(shown, 1, kLovelyDraft);

    shown.back();
    settlePageTurns();

    EXPECT_EQ(shown.editingParagraphId(), -1);
    EXPECT_FALSE(InFlightEditFlusher::shared().contains(kUnsavedDraftFlushKey));
    EXPECT_EQ(harness.pasteboard.string(), u"before"_s);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(dialogs.count(), 1);
    const QString stored = u"Hello there.\n\nThe weather is lovely today.\n\nWe meet at noon."_s;
    EXPECT_EQ(note->text(), stored);
    ASSERT_TRUE(onDisk(note->id()));
    EXPECT_EQ(onDisk(note->id())->editedText(), stored);
}
