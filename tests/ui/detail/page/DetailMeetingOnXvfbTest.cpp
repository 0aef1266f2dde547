// A meeting note's page in a real window on the test's own X server: its
// marker chips reached by Tab and pressed by Space as a user's keyboard
// sends them, and the marker card and the missing-audio notice drawn light
// and dark for a person to look at.
#include "DetailMeetingFiles.h"
#include "DetailPageFixture.h"
#include "DetailPageWindow.h"
#include "ScreenshotProbes.h"
#include "XvfbGui.h"

#include "fakes/meeting/HeldScreenRecordingAccessResolver.h"
#include "fakes/platform/FakeScreenCaptureAccess.h"
#include "library/status/FileExistenceCache.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/XTestKeyTaps.h"
#include "ui/qml/design/QuickButtonAccessiblePress.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The nearest item with an object name, from the one that has the keyboard.
QString meetingFocusedName(QQuickWindow& window) {
    return focusedItemName(window);
}

bool showsFocusRing(const QQuickItem& item) {
    for (const QQuickItem* child : item.childItems()) {
        if (child->objectName() == u"focusRing"_s)
            return child->isVisible();
    }
    return false;
}

class DetailMeetingOnXvfb : public DetailPageWindowTest<DetailPageFixture> {
protected:
    void SetUp() override {
        DetailPageWindowTest::SetUp();
        if (IsSkipped())
            return;
        clearFileExistsCache();
        meeting.store = &files.store;
        meeting.screenCapture = &screenCapture;
        meeting.screenRecording = &resolver;
    }

    // A meeting of two speaker lines with three markers, one without a title.
    DetailMeetingFiles::Session markedMeeting() {
        DetailMeetingFiles::Session made = files.meetingNote(
            notes, u"weekly-sync"_s,
            u"[00:00:05] Me: Good morning, everyone.\n[00:00:05] Others: Morning! Shall we start with the release?\n"
            u"[00:01:15] Me: Yes, the dates first. The review moves to Thursday.\n[00:01:15] Others: Fine by me."_s);
        made.note->setTitle(u"Weekly sync"_s);
        files.saveManifest(made, {DetailMeetingFiles::marker(3725, "2026-03-02T10:02:05Z", u"Budget questions"_s),
                                  DetailMeetingFiles::marker(65, "2026-03-02T09:01:05Z", u"Release dates"_s),
                                  DetailMeetingFiles::marker(75, "2026-03-02T09:01:15Z")});
        return made;
    }

    DetailedTranscriptionViewModel& show(const std::shared_ptr<Message>& note) {
        loadsParagraphs = true;
        DetailedTranscriptionViewModel& shown = showPage(note);
        EXPECT_TRUE(spinUntil([&] { return named(u"detailParagraphs"_s)->property("count").toInt() > 0; }));
        settle();
        playback->calls.clear();
        return shown;
    }

    DetailMeetingFiles files;
    FakeScreenCaptureAccess screenCapture;
    HeldScreenRecordingAccessResolver resolver;
};

} // namespace

// Tab walks the chips in time order, each showing its focus ring; Space
// plays from the focused chip's marker. The screen reader hears each chip
// as one button named by its tooltip and title, whose press plays too.
TEST_F(DetailMeetingOnXvfb, theChipsAreReachedByTabAndPressedBySpace) {
    // As the program does before its first window.
    installQuickButtonAccessiblePress();
    show(markedMeeting().note);
    const QList<QQuickItem*> chips = items(u"meetingMarkerChip"_s);
    ASSERT_EQ(chips.size(), 3);

    QStringList spoken;
    for (QQuickItem* chip : chips) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(chip);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        spoken.append(accessible->text(QAccessible::Name));
    }
    EXPECT_EQ(spoken, (QStringList{u"Jump to marker at 01:05, Release dates"_s, u"Jump to marker at 01:15"_s,
                                   u"Jump to marker at 1:02:05, Budget questions"_s}));

    // From the page Tab goes to the toolbar first, then on into the page.
    for (int step = 0; step < 20 && meetingFocusedName(*view) != u"meetingMarkerChip"_s; ++step)
        tap(X11Key::tab);
    ASSERT_EQ(view->activeFocusItem(), chips.at(0)) << meetingFocusedName(*view).toStdString();
    EXPECT_TRUE(showsFocusRing(*chips.at(0)));
    tap(X11Key::space);
    EXPECT_EQ(playback->calls, QStringList{u"play 65"_s});
    tap(X11Key::tab);
    tap(X11Key::tab);
    ASSERT_EQ(view->activeFocusItem(), chips.at(2));
    EXPECT_TRUE(showsFocusRing(*chips.at(2)));
    EXPECT_FALSE(showsFocusRing(*chips.at(0)));
    saveScreenshot(view->grabWindow(), u"detail-meeting-chip-focus"_s);
    tap(X11Key::space);
    EXPECT_EQ(playback->calls, (QStringList{u"play 65"_s, u"play 3725"_s}));

    QAccessibleInterface* second = QAccessible::queryAccessibleInterface(chips.at(1));
    ASSERT_NE(second->actionInterface(), nullptr);
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(playback->calls.constLast(), u"play 75"_s);
}

struct MeetingLook {
    const char* name;
    bool dark;
};

class DetailMeetingScreenshots : public DetailMeetingOnXvfb, public ::testing::WithParamInterface<MeetingLook> {};

// The card of chips above the speaker lines with the notice above it: first
// the link to the settings, then, once the check finds the grant waiting,
// the restart offer; then a meeting whose other side was simply never heard.
TEST_P(DetailMeetingScreenshots, drawsTheMarkerCardAndTheMissingAudioNotice) {
    const MeetingLook look = GetParam();
    const QString suffix = QString::fromLatin1(look.name);
    const DetailMeetingFiles::Session meeting = markedMeeting();
    MeetingSessionJournal journal = DetailMeetingFiles::quietJournal(meeting.session, meeting.note->id());
    DetailMeetingFiles::refuseSystemSide(journal);
    files.writeJournal(meeting, journal);
    screenCapture.allowed = false;
    resolver.answer = {ScreenRecordingAccessState::needsRestart, false, false};
    resolver.hold.arm();
    show(meeting.note);
    setDark(look.dark);
    settle();

    QQuickItem* card = named(u"meetingMarkersCard"_s);
    QQuickItem* notice = named(u"meetingMissingOtherSideAudioNotice"_s);
    ASSERT_TRUE(card && notice);
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(named(u"meetingOtherSideAudioPermissionHint"_s)->isVisible());
    EXPECT_FALSE(named(u"meetingOtherSideAudioRestartOffer"_s)->isVisible());
    // The card lies between the header and the paragraphs, 16 points in.
    QQuickItem* list = named(u"detailParagraphs"_s);
    EXPECT_LE(card->mapToScene({0, card->height()}).y(), list->mapToScene({0, 0}).y());
    EXPECT_GE(card->mapToScene({0, 0}).y(), notice->mapToScene({0, notice->height()}).y());
    saveScreenshot(view->grabWindow(), u"detail-meeting-markers-"_s + suffix);

    resolver.hold.release();
    settle();
    ASSERT_TRUE(spinUntil([&] { return named(u"meetingOtherSideAudioRestartOffer"_s)->isVisible(); }));
    EXPECT_FALSE(named(u"meetingOtherSideAudioPermissionHint"_s)->isVisible());
    saveScreenshot(view->grabWindow(), u"detail-meeting-restart-"_s + suffix);
    view.reset();

    // Never heard, no markers: the marker capsule alone, and no card.
    clearFileExistsCache();
    const DetailMeetingFiles::Session quiet = files.meetingNote(
        notes, u"quiet-call"_s, u"[00:00:02] Me: Hello? Can anyone hear me?\n[00:00:09] Me: I'll call back."_s);
    quiet.note->setTitle(u"Call with the studio"_s);
    files.saveManifest(quiet, {});
    files.writeJournal(quiet, DetailMeetingFiles::quietJournal(quiet.session, quiet.note->id()));
    show(quiet.note);
    setDark(look.dark);
    settle();
    EXPECT_FALSE(named(u"meetingMarkersCard"_s)->isVisible());
    EXPECT_TRUE(named(u"meetingMissingOtherSideAudioNotice"_s)->isVisible());
    EXPECT_FALSE(named(u"meetingOtherSideAudioPermissionHint"_s)->isVisible());
    saveScreenshot(view->grabWindow(), u"detail-meeting-unheard-"_s + suffix);
}

INSTANTIATE_TEST_SUITE_P(Looks, DetailMeetingScreenshots,
                         ::testing::Values(MeetingLook{"light", false}, MeetingLook{"dark", true}),
                         [](const ::testing::TestParamInfo<MeetingLook>& info) { return info.param.name; });
