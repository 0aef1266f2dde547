// A meeting note's page over the program's own meeting store in a temporary
// library: the markers its manifest holds, and the missing-audio notice its
// session's journal leads to.
#include "ui/detail/DetailMeetingMarkers.h"
#include "ui/detail/DetailMissingOtherSideAudio.h"

#include "DetailMeetingFiles.h"
#include "DetailPageFixture.h"
#include "fakes/meeting/HeldScreenRecordingAccessResolver.h"
#include "fakes/platform/FakeScreenCaptureAccess.h"
#include "library/status/FileExistenceCache.h"
#include "state/VirevidState.h"
#include "support/PrintTo.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

using Missing = MeetingMissingOtherSideAudio;

class DetailMeetingPageTest : public ::testing::Test, public DetailPageFixture {
public:
    using MeetingOnDisk = DetailMeetingFiles::Session;

    // page() hands `meeting` to the view model as it builds it, so these pointers have to be in
    // place before a test body opens its first page. All three point at members of this class,
    // which are constructed by the time the constructor's body runs.
    DetailMeetingPageTest() {
        meeting.store = &files.store;
        meeting.screenCapture = &screenCapture;
        meeting.screenRecording = &resolver;
    }
    // Every case's files are new; the process's short memory of which files
    // exist must not answer for them.
    void SetUp() override { clearFileExistsCache(); }

    MeetingOnDisk meetingNote(const QString& name) {
        return files.meetingNote(notes, name, u"[00:00:05] Me: Good morning."_s);
    }
    // Left out, the session is the note's own and the page accepts the manifest. Passing a
    // different id writes a well-formed manifest into the same folder that belongs to another
    // session.
    void saveManifest(const MeetingOnDisk& meetingOnDisk, const QList<MeetingMarker>& markers,
                      std::optional<QUuid> session = std::nullopt) {
        files.saveManifest(meetingOnDisk, markers, session);
    }
    void writeJournal(const MeetingOnDisk& meetingOnDisk, const MeetingSessionJournal& journal) {
        files.writeJournal(meetingOnDisk, journal);
    }

    // The page as the main window shows it: made, then appeared.
    DetailedTranscriptionViewModel& shownPage(const std::shared_ptr<Message>& note) {
        // Each call builds a further page, so calling twice for one note gives a second showing
        // and leaves the first as it was. The fixture's `playback` and `paragraphs` then point at
        // the newer page's parts.
        DetailedTranscriptionViewModel& shown = page(note);
        shown.appeared();
        // Advancing by zero lets work that is due at once run without moving time on;
        // sendPostedEvents then delivers the events queued on this thread. Without both, a caller
        // could look at the page before its reading has finished.
        harness.clock.advance(0.0);
        QCoreApplication::sendPostedEvents();
        return shown;
    }

    DetailMeetingFiles files;
    MeetingTranscriptStorage& store = files.store;
    FakeScreenCaptureAccess screenCapture;
    // Gives `answer` to the further check and notes in `reasons` why it was asked; with `hold`
    // armed the answer waits until release().
    HeldScreenRecordingAccessResolver resolver;
};

// `seconds` is the place in the audio and `created` the moment the marker was set. With a start at
// 09:00:00Z, 3725 seconds (1 h 2 min 5 s) goes with 10:02:05Z. The two are separate inputs, so a
// test can give two markers the same place and different moments.
MeetingMarker meetingPageMarker(double seconds, const char* created, std::optional<QString> title = std::nullopt) {
    return DetailMeetingFiles::marker(seconds, created, std::move(title));
}

MeetingSessionJournal quietMeetingJournal(const QUuid& session, const QUuid& note) {
    return DetailMeetingFiles::quietJournal(session, note);
}

// The change alone does not settle the notice: with capture still refused the page names the
// permission, with capture allowed by now it falls back to never audible.
void refuseSystemSide(MeetingSessionJournal& journal) {
    DetailMeetingFiles::refuseSystemSide(journal);
}

// Gives one text for each chip, in chip order, so comparing the list also checks the number of
// chips. A field that is absent reads as an empty string, the same as an empty title.
QStringList chipTexts(const DetailMeetingMarkers& markers, const char* field) {
    QStringList texts;
    for (const QVariant& chip : markers.chips())
        texts.append(chip.toMap().value(QString::fromLatin1(field)).toString());
    return texts;
}

} // namespace

// The chips in time order, markers of one time in the order they were set,
// each with its clock time, title, tooltip and spoken name.
TEST_F(DetailMeetingPageTest, showsTheManifestsMarkersInTimeOrderWithTheirTimes) {
    struct Case {
        const char* name;
        QList<MeetingMarker> stored;
        QStringList times;
        QStringList titles;
        QStringList spoken;
    };
    // Times below an hour read as minutes and seconds, 65 giving 01:05. From 3600 on the hours go
    // in front without a leading zero, so 3725 (3600 + 120 + 5) gives 1:02:05. The fraction is
    // dropped and not rounded: 59.9 reads 00:59, not 01:00.
    const Case cases[] = {
        {"later times last, whatever the manifest's order",
         {meetingPageMarker(3725, "2026-03-02T10:02:05Z", u"Budget"_s),
          meetingPageMarker(65, "2026-03-02T09:01:05Z", u"Intro"_s)},
         {u"01:05"_s, u"1:02:05"_s},
         {u"Intro"_s, u"Budget"_s},
         {u"Jump to marker at 01:05, Intro"_s, u"Jump to marker at 1:02:05, Budget"_s}},
        {"one time: the earlier set first",
         {meetingPageMarker(30, "2026-03-02T09:05:00Z", u"second"_s),
          meetingPageMarker(30, "2026-03-02T09:00:30Z", u"first"_s)},
         {u"00:30"_s, u"00:30"_s},
         {u"first"_s, u"second"_s},
         {u"Jump to marker at 00:30, first"_s, u"Jump to marker at 00:30, second"_s}},
        {"no title, an empty title",
         {meetingPageMarker(59.9, "2026-03-02T09:01:00Z"), meetingPageMarker(3600, "2026-03-02T10:00:00Z", u""_s)},
         {u"00:59"_s, u"1:00:00"_s},
         {QString(), QString()},
         {u"Jump to marker at 00:59"_s, u"Jump to marker at 1:00:00"_s}},
        {"a title that looks like markup stays text",
         {meetingPageMarker(1, "2026-03-02T09:00:01Z", u"<b>Q&amp;A</b>"_s)},
         {u"00:01"_s},
         {u"<b>Q&amp;A</b>"_s},
         {u"Jump to marker at 00:01, <b>Q&amp;A</b>"_s}},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeetingOnDisk meetingOnDisk = meetingNote(u"sync-%1"_s.arg(made++));
        saveManifest(meetingOnDisk, c.stored);
        DetailMeetingMarkers& markers = *shownPage(meetingOnDisk.note).meetingMarkers();
        EXPECT_TRUE(markers.hasMarkers());
        EXPECT_EQ(chipTexts(markers, "time"), c.times);
        EXPECT_EQ(chipTexts(markers, "title"), c.titles);
        EXPECT_EQ(chipTexts(markers, "accessibleName"), c.spoken);
        QStringList help;
        for (const QString& time : c.times)
            help.append(u"Jump to marker at "_s + time);
        EXPECT_EQ(chipTexts(markers, "help"), help);
    }
}

// A chip plays from its marker's time through the page's player, playing
// or stopped; an index without a chip plays nothing.
TEST_F(DetailMeetingPageTest, aChipPlaysFromItsMarker) {
    const MeetingOnDisk meetingOnDisk = meetingNote(u"sync"_s);
    saveManifest(meetingOnDisk, {meetingPageMarker(3725, "2026-03-02T10:02:05Z", u"Budget"_s),
                                 meetingPageMarker(65.5, "2026-03-02T09:01:05Z")});
    DetailedTranscriptionViewModel& shown = shownPage(meetingOnDisk.note);
    // Showing the page has already asked the player for the audio's length; clearing leaves only
    // what the chips ask.
    playback->calls.clear();
    // Indexes follow the chips' time order and not the manifest's: 0 is the marker at 65.5, though
    // it was saved second, and 1 the one at 3725. With two chips, 2 is just past the end and -1
    // just before the start.
    shown.meetingMarkers()->playFromMarker(0);
    shown.setPlaybackFlags(true, false);
    shown.meetingMarkers()->playFromMarker(1);
    shown.meetingMarkers()->playFromMarker(2);
    shown.meetingMarkers()->playFromMarker(-1);
    // Playback keeps the half second that a chip's clock time drops. QString::arg writes 3725.0
    // without decimals, hence "play 3725".
    EXPECT_EQ(playback->calls, (QStringList{u"play 65.5"_s, u"play 3725"_s}));
}

// Every note that is not a meeting with a readable manifest of its own
// session shows no marker card, and the page logs nothing about it.
TEST_F(DetailMeetingPageTest, showsNoMarkersWithoutTheSessionsOwnManifest) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Message>(DetailMeetingPageTest&)> note;
    };
    // One real marker, so that an empty page in the cases that save it comes from the manifest
    // being passed over and not from having nothing to show.
    const QList<MeetingMarker> someMarkers{meetingPageMarker(10, "2026-03-02T09:00:10Z", u"Start"_s)};
    const Case cases[] = {
        {"not a meeting", [](DetailMeetingPageTest& t) { return t.addNote(u"Dictated words."_s); }},
        {"a meeting without markers",
         [](DetailMeetingPageTest& t) {
             const MeetingOnDisk made = t.meetingNote(u"none"_s);
             t.saveManifest(made, {});
             return made.note;
         }},
        {"a meeting without a session id",
         [&](DetailMeetingPageTest& t) {
             const MeetingOnDisk made = t.meetingNote(u"nosession"_s);
             t.saveManifest(made, someMarkers);
             made.note->setMeetingSessionID(std::nullopt);
             return made.note;
         }},
        {"no manifest beside the audio",
         [&](DetailMeetingPageTest& t) { return t.meetingNote(u"nomanifest"_s).note; }},
        {"another session's manifest",
         [&](DetailMeetingPageTest& t) {
             const MeetingOnDisk made = t.meetingNote(u"other"_s);
             t.saveManifest(made, someMarkers, QUuid::createUuid());
             return made.note;
         }},
        {"a manifest that does not decode",
         [&](DetailMeetingPageTest& t) {
             const MeetingOnDisk made = t.meetingNote(u"broken"_s);
             // Cut off inside the markers array, the text is not valid JSON. The QFile closes, and
             // so flushes, when the lambda returns, which is before the page reads it.
             QFile manifest(made.folder + u"/manifest.json"_s);
             EXPECT_TRUE(manifest.open(QIODevice::WriteOnly));
             manifest.write("{\"markers\": [");
             return made.note;
         }},
        {"a meeting deleted for good",
         [&](DetailMeetingPageTest& t) {
             const MeetingOnDisk made = t.meetingNote(u"deleted"_s);
             t.saveManifest(made, someMarkers);
             // deleteMeeting may give no plan, and the && keeps an empty one from being
             // dereferenced. The note object lives on through its shared pointer, so a page can
             // still be opened on it.
             const std::optional<MeetingSessionDeletionPlan> plan = t.store.deleteMeeting(*made.note);
             EXPECT_TRUE(plan && t.store.writeDiscardTombstone(*plan));
             return made.note;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearFileExistsCache();
        const std::shared_ptr<Message> note = c.note(*this);
        DetailedTranscriptionViewModel& shown = shownPage(note);
        EXPECT_FALSE(shown.meetingMarkers()->hasMarkers());
        EXPECT_TRUE(shown.meetingMarkers()->chips().isEmpty());
    }
}

// The markers are read when the page appears, after the paragraphs' rebuild
// and before the audio's length; a marker set while the page shows waits
// for the next showing.
TEST_F(DetailMeetingPageTest, readsTheMarkersOnlyWhenThePageAppears) {
    const MeetingOnDisk meetingOnDisk = meetingNote(u"sync"_s);
    saveManifest(meetingOnDisk, {meetingPageMarker(10, "2026-03-02T09:00:10Z")});
    // page() is used instead of shownPage() because the signal has to be connected between making
    // the page and letting it appear.
    DetailedTranscriptionViewModel& shown = page(meetingOnDisk.note);
    EXPECT_FALSE(shown.meetingMarkers()->hasMarkers()) << "not before it appears";
    QStringList steps;
    // Connected without a context object, the lambda runs directly at the emit, so it catches the
    // two counters as they stand at that moment.
    QObject::connect(shown.meetingMarkers(), &DetailMeetingMarkers::markersChanged, [&] {
        steps.append(u"markers after %1 rebuild(s), %2 player call(s)"_s.arg(paragraphs->rebuilds)
                         .arg(playback->calls.size()));
    });
    shown.appeared();
    harness.clock.advance(0.0);
    // A single entry means the signal came once. One rebuild puts the markers after the
    // paragraphs; no player call yet, with loadDuration as the first one recorded, puts them
    // before the audio's length.
    EXPECT_EQ(steps, QStringList{u"markers after 1 rebuild(s), 0 player call(s)"_s});
    EXPECT_EQ(playback->calls.first(), u"loadDuration"_s);

    saveManifest(meetingOnDisk, {meetingPageMarker(10, "2026-03-02T09:00:10Z"),
                                 meetingPageMarker(20, "2026-03-02T09:00:20Z")});
    EXPECT_EQ(shown.meetingMarkers()->chips().size(), 1) << "while it stays open";
    EXPECT_EQ(shownPage(meetingOnDisk.note).meetingMarkers()->chips().size(), 2) << "shown again";
}

// What the notice says for each journal, and which failures on the way to
// the note's own journal show none; only the permission cause asks whether
// a restart would finish the grant.
TEST_F(DetailMeetingPageTest, theJournalDecidesTheNoticeAndOnlyThePermissionIsCheckedFurther) {
    // Which of session.json and the manifest lie in the folder, and in what state. The two faulty
    // journals still come with a good manifest, so only the journal can be the reason for no
    // notice.
    enum class Files { journalAndManifest, journalAlone, undecodableJournal, otherSessionsJournal, manifestAlone };
    struct Case {
        const char* name;
        std::function<void(MeetingSessionJournal&)> change;
        bool captureAllowedNow;
        Files files;
        std::optional<Missing> expected;
        bool keepsSessionId = true;
    };
    const auto same = [](MeetingSessionJournal&) {};
    const auto refused = [](MeetingSessionJournal& j) { refuseSystemSide(j); };
    // The two cases named "refused" differ only in the access now: false names the permission,
    // true falls back to never audible. From "no session id" on, each case uses refused and false,
    // the pair that would otherwise bring up the permission notice, so its absence is down to the
    // id or the files.
    const Case cases[] = {
        {"the other side never audible", same, true, Files::journalAndManifest, Missing::neverAudible},
        {"the system track unavailable",
         [](MeetingSessionJournal& j) {
             j.systemTrack.state = MeetingSessionJournal::TrackState::unavailable;
             j.bundleIdentifier.reset();
         },
         true, Files::journalAndManifest, Missing::unavailable},
        {"refused for want of the permission", refused, false, Files::journalAndManifest, Missing::permission},
        {"refused then, allowed now", refused, true, Files::journalAndManifest, Missing::neverAudible},
        {"the other side heard",
         [](MeetingSessionJournal& j) { j.systemTrack.captureReceipt->everAudible = true; }, true,
         Files::journalAndManifest, std::nullopt},
        {"still recording",
         [](MeetingSessionJournal& j) { j.lifecycle = MeetingSessionJournal::Lifecycle::recording; }, false,
         Files::journalAndManifest, std::nullopt},
        {"no session id", refused, false, Files::journalAndManifest, std::nullopt, false},
        {"a journal without a manifest beside it", refused, false, Files::journalAlone, std::nullopt},
        {"no journal", refused, false, Files::manifestAlone, std::nullopt},
        {"a journal that does not decode", refused, false, Files::undecodableJournal, std::nullopt},
        {"another session's journal", refused, false, Files::otherSessionsJournal, std::nullopt},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearFileExistsCache();
        resolver.reasons.clear();
        const MeetingOnDisk meetingOnDisk = meetingNote(u"notice-%1"_s.arg(made++));
        MeetingSessionJournal journal = quietMeetingJournal(meetingOnDisk.session, meetingOnDisk.note->id());
        c.change(journal);
        if (c.files == Files::otherSessionsJournal)
            journal.sessionID = QUuid::createUuid();
        if (c.files != Files::manifestAlone && c.files != Files::undecodableJournal)
            writeJournal(meetingOnDisk, journal);
        if (c.files == Files::undecodableJournal) {
            QFile broken(meetingOnDisk.folder + u"/session.json"_s);
            ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
            broken.write("{\"sessionID\": ");
        }
        // An empty manifest is enough, as the notice needs the file to be there but no markers in
        // it.
        if (c.files != Files::journalAlone)
            saveManifest(meetingOnDisk, {});
        if (!c.keepsSessionId)
            meetingOnDisk.note->setMeetingSessionID(std::nullopt);
        screenCapture.allowed = c.captureAllowedNow;

        const DetailMissingOtherSideAudio& missing = *shownPage(meetingOnDisk.note).missingOtherSideAudio();
        EXPECT_EQ(missing.missingOtherSideAudio(), c.expected);
        EXPECT_EQ(missing.showsNotice(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(missing.status(), static_cast<int>(*c.expected));
        }
        EXPECT_FALSE(missing.needsRestart());
        // Compares the whole list: exactly one question for the permission case, and none for the
        // others, including the refusal that has since been allowed.
        EXPECT_EQ(resolver.reasons,
                  c.expected == Missing::permission ? QStringList{u"meeting_note_hint"_s} : QStringList{});
    }
}

// The permission's notice shows its settings link at once and switches to
// the restart offer only once the check finds the grant waiting for a
// restart; a page gone before the answer takes none.
TEST_F(DetailMeetingPageTest, theRestartOfferFollowsTheCheckOfThePermission) {
    struct Case {
        ScreenRecordingAccessState answer;
        bool needsRestart;
    };
    const Case cases[] = {{ScreenRecordingAccessState::needsRestart, true},
                          {ScreenRecordingAccessState::granted, false},
                          {ScreenRecordingAccessState::notGranted, false}};
    screenCapture.allowed = false;
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        clearFileExistsCache();
        const MeetingOnDisk meetingOnDisk = meetingNote(u"restart-%1"_s.arg(made++));
        MeetingSessionJournal journal = quietMeetingJournal(meetingOnDisk.session, meetingOnDisk.note->id());
        refuseSystemSide(journal);
        writeJournal(meetingOnDisk, journal);
        saveManifest(meetingOnDisk, {});
        resolver.answer = {c.answer, false, false};
        // Armed before the page is shown, because showing it is what asks the question.
        resolver.hold.arm();
        const DetailMissingOtherSideAudio& missing = *shownPage(meetingOnDisk.note).missingOtherSideAudio();
        ASSERT_TRUE(resolver.hold.isWaiting());
        EXPECT_EQ(missing.missingOtherSideAudio(), Missing::permission);
        EXPECT_FALSE(missing.needsRestart()) << "the link first";
        // Attached after the page has settled, so it counts only what the answer causes: one
        // change for needsRestart, none when the flag stays false.
        QSignalSpy changes(&missing, &DetailMissingOtherSideAudio::changed);
        resolver.hold.release();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(missing.needsRestart(), c.needsRestart);
        EXPECT_EQ(changes.size(), c.needsRestart ? 1 : 0);
        EXPECT_EQ(missing.missingOtherSideAudio(), Missing::permission);
    }

    // Granting while the page is open leaves the notice as it was; the
    // next showing reads afresh.
    clearFileExistsCache();
    const MeetingOnDisk meetingOnDisk = meetingNote(u"granted-later"_s);
    MeetingSessionJournal journal = quietMeetingJournal(meetingOnDisk.session, meetingOnDisk.note->id());
    refuseSystemSide(journal);
    writeJournal(meetingOnDisk, journal);
    saveManifest(meetingOnDisk, {});
    resolver.answer = {ScreenRecordingAccessState::needsRestart, false, false};
    resolver.hold.arm();
    DetailedTranscriptionViewModel& first = shownPage(meetingOnDisk.note);
    // Changed between the two showings: the first page keeps the permission it read at false,
    // while the second reads the same refused journal with access allowed and says never audible.
    screenCapture.allowed = true;
    EXPECT_EQ(first.missingOtherSideAudio()->missingOtherSideAudio(), Missing::permission);
    EXPECT_EQ(shownPage(meetingOnDisk.note).missingOtherSideAudio()->missingOtherSideAudio(), Missing::neverAudible);

    // The first page goes while its check still waits.
    pages.erase(pages.begin() + (pages.size() - 2));
    // Three cases and two more showings made five pages; index 3 was the first of the last two,
    // and back() is the second. `first` no longer refers to a page from here on. The freed answer
    // has nobody left to take it, and must not reach the remaining page.
    resolver.hold.release();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(pages.back()->missingOtherSideAudio()->needsRestart());
}

// The link asks the main window for its settings page after naming the
// section to scroll to; the restart goes through the program's relaunch
// with the permission's tag.
TEST_F(DetailMeetingPageTest, theNoticesActionsOpenTheMeetingSettingsAndRestart) {
    const MeetingOnDisk meetingOnDisk = meetingNote(u"actions"_s);
    DetailMissingOtherSideAudio& missing = *shownPage(meetingOnDisk.note).missingOtherSideAudio();
    QStringList writes;
    // Both signals write to one list, so the comparison below fixes their order and their number.
    QObject::connect(state.get(), &VirevidState::pendingSettingsScrollTargetChanged, [&] {
        writes.append(u"scroll to "_s + state->pendingSettingsScrollTarget().value_or(u"none"_s));
    });
    QObject::connect(state.get(), &VirevidState::pendingNavigationChanged, [&] {
        writes.append(u"navigate to "_s + QString::number(static_cast<int>(state->pendingNavigation().value_or(
                                              NavigationItem::home))));
    });
    missing.openMeetingRecordingSettings();
    const QStringList expected{u"scroll to meeting_recording"_s,
                               u"navigate to "_s + QString::number(static_cast<int>(NavigationItem::settings))};
    EXPECT_EQ(writes, expected);

    QStringList relaunches;
    state->relaunchForScreenRecordingPermission = [&](const QString& tag) {
        relaunches.append(tag);
        return false;
    };
    missing.restart();
    EXPECT_EQ(relaunches, QStringList{u"[ScreenRecording]"_s});
    // With the hook emptied, restart() has nothing to call; the count stays at the 1 from the call
    // before.
    state->relaunchForScreenRecordingPermission = {};
    missing.restart();
    EXPECT_EQ(relaunches.size(), 1) << "without a relaunch nothing happens";
}

// A page that was given no meeting store reads no journal and no manifest.
TEST_F(DetailMeetingPageTest, aPageWithoutTheMeetingStoreShowsNeither) {
    const MeetingOnDisk meetingOnDisk = meetingNote(u"unwired"_s);
    MeetingSessionJournal journal = quietMeetingJournal(meetingOnDisk.session, meetingOnDisk.note->id());
    writeJournal(meetingOnDisk, journal);
    saveManifest(meetingOnDisk, {meetingPageMarker(10, "2026-03-02T09:00:10Z")});
    // Clears all three pointers the constructor set. It has to come before shownPage(), which
    // hands `meeting` over as it builds the page.
    meeting = {};
    DetailedTranscriptionViewModel& shown = shownPage(meetingOnDisk.note);
    EXPECT_FALSE(shown.meetingMarkers()->hasMarkers());
    EXPECT_FALSE(shown.missingOtherSideAudio()->showsNotice());
}
