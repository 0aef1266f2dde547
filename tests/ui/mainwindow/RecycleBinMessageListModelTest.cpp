/*
 * Checks how deleted notes are listed in the recycle bin: the free functions for days left,
 * duration text and heading first, then the model on top of a real application state. The
 * fixture's tests put notes into the state with setLibrary, change the notes, the state or the
 * clock, and compare the model's rows and roles with what signal spies recorded. Spies are created
 * after the first setLibrary, so the initial filling is not counted. Much of the checking is about
 * how little is signalled: ranges instead of resets, and just the rows and roles that changed.
 */
#include "ui/mainwindow/RecycleBinMessageListModel.h"

#include "state/StateHarness.h"
#include "fakes/ui/FakeRecycleBinActions.h"
#include "library/record/Message.h"
#include "library/status/FileExistenceCache.h"
#include "support/RunTask.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "ui/mainwindow/MainWindowTexts.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each note gets a fresh id but the same timestamp text, which is the heading expected for notes
// without a title. The note is marked deleted even when deletedAt is empty, so a test that needs a
// live note has to clear the flag itself.
std::shared_ptr<Message> binListNote(std::optional<double> deletedAt, const QString& text = u"words"_s,
                                 MessageSourceType source = MessageSourceType::recorded) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-01 09:00"_s, 1'772'355'600.0, source,
                                          std::nullopt);
    note->setText(text);
    note->setIsDeleted(true);
    note->setDeletedAt(deletedAt);
    return note;
}

// The moment `days` calendar days (and `seconds` more) before `now`, in local time.
double recycleBinDaysBefore(double now, int days, double seconds = 0) {
    // addDays steps through the local calendar and keeps the time of day, so the result can differ
    // from days * 86400 seconds when the clocks change in between. Positive seconds move the
    // moment further back and negative ones forward: 8 days with -1 is one second short of 8 whole
    // days.
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(std::llround(now * 1000.0)).addDays(-days);
    return static_cast<double>(moment.toMSecsSinceEpoch()) / 1000.0 - seconds;
}

// Local time of a zone with summer time, for one test.
class RecycleBinTimeZone {
public:
    // The old value is read in the initialisers, before the body overwrites it. TZ belongs to the
    // whole process, so the object should live no longer than the test that needs it; tzset makes
    // the C library take up the change.
    explicit RecycleBinTimeZone(const QByteArray& zone)
        : m_previous(qgetenv("TZ")), m_hadPrevious(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    // A variable that was unset is removed again instead of being set to an empty string, which
    // the C library would treat as a zone setting of its own.
    ~RecycleBinTimeZone() {
        if (m_hadPrevious)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray m_previous;
    bool m_hadPrevious;
};

// The declaration order matters: the actions refer to the state, the model refers to the state,
// the actions and the harness clock, and the tester watches the model. Members are destroyed in
// reverse, so each goes before what it refers to.
class RecycleBinMessageListModelTest : public ::testing::Test {
protected:
    // Reads the ids through the model's role, as a view would, so a comparison covers both the
    // order and the role's value.
    QList<QUuid> rowIds() const {
        QList<QUuid> ids;
        for (int row = 0; row < model->rowCount(); ++row)
            ids.append(QUuid::fromString(value(row, RecycleBinMessageListModel::MessageIdRole).toString()));
        return ids;
    }
    QVariant value(int row, int role) const { return model->data(model->index(row), role); }
    // Looks the row up at each call, so it stays right after rows have moved. The note has to be
    // in the list.
    QVariant valueOf(const std::shared_ptr<Message>& note, int role) const {
        return value(model->rowOf(note->id()), role);
    }

    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeRecycleBinActions actions{*state};
    std::unique_ptr<RecycleBinMessageListModel> model =
        std::make_unique<RecycleBinMessageListModel>(*state, actions, harness.clock);
    // Checks the model's structure whenever it signals a change, and with Fatal a broken rule
    // aborts the test program instead of failing one expectation.
    QAbstractItemModelTester tester{model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST(RecycleBinMessageListModel, daysLeftCountWholeCalendarDaysSinceTheDeletion) {
    const double now = 1'700'000'000.0;
    struct Case {
        const char* name;
        std::optional<double> deletedAt;
        qint64 daysLeft;
        bool urgent;
    };
    // The result is 30 less the whole calendar days since the deletion. 23 hours are 0 days and
    // leave 30; one second short of 8 days counts as 7 and leaves 23. It stops at 0 after 30 days
    // but has no cap above, so a deletion a whole day in the future gives 31. A missing,
    // unrepresentable or NaN time counts as just deleted. Of these results, 7 and below are
    // urgent, 22 and above are not.
    const Case cases[] = {
        {"no deletion time", std::nullopt, 30, false},
        {"23 hours ago", now - 23 * 3600.0, 30, false},
        {"8 whole days ago", recycleBinDaysBefore(now, 8), 22, false},
        {"a second short of 8 days", recycleBinDaysBefore(now, 8, -1), 23, false},
        {"23 whole days ago", recycleBinDaysBefore(now, 23), 7, true},
        {"29 days and 23 hours ago", recycleBinDaysBefore(now, 29, 23 * 3600.0), 1, true},
        {"30 whole days ago", recycleBinDaysBefore(now, 30), 0, true},
        {"45 days ago", recycleBinDaysBefore(now, 45), 0, true},
        {"one whole day in the future", recycleBinDaysBefore(now, -1), 31, false},
        {"23 hours in the future", now + 23 * 3600.0, 30, false},
        {"a date no calendar holds", 1e300, 30, false},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 left = recycleBinDaysLeft(c.deletedAt, now);
        EXPECT_EQ(left, c.daysLeft);
        EXPECT_EQ(recycleBinDaysLeftIsUrgent(left), c.urgent);
    }
}

// A day across the change to summer time has 23 hours; it still counts as one.
TEST(RecycleBinMessageListModel, daysLeftFollowTheCalendarAcrossSummerTime) {
    // Has to come before the dates below, which are converted with the local zone in force at that
    // moment.
    RecycleBinTimeZone berlin("Europe/Berlin");
    // 2024-03-31 12:00 in Berlin, the day the clocks went forward.
    const double now = static_cast<double>(
        QDateTime(QDate(2024, 3, 31), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch() / 1000);
    const double eightDaysEarlier = static_cast<double>(
        QDateTime(QDate(2024, 3, 23), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch() / 1000);
    // Confirms that the zone took effect and the span really is an hour short. Dividing its 687600
    // seconds by 86400 would give 7 whole days and leave 23.
    ASSERT_EQ(now - eightDaysEarlier, 8 * 86400.0 - 3600.0);
    EXPECT_EQ(recycleBinDaysLeft(eightDaysEarlier, now), 22);
    // One second later on the clock the eighth day is not complete, so 7 days count and 23 are
    // left.
    EXPECT_EQ(recycleBinDaysLeft(eightDaysEarlier + 1, now), 23);
}

TEST(RecycleBinMessageListModel, durationsReadAsRoundedMinutesAndSecondsOrADash) {
    struct Case {
        std::optional<double> seconds;
        QString text;
    };
    // Seconds are rounded before they are split into minutes, so 59.5 becomes 60 and reads 01:00,
    // not 00:60. Minutes run past an hour: 3725 = 62 * 60 + 5. A dash stands for no usable length:
    // missing, zero, negative, not finite, or 1e19, which exceeds a 64-bit integer. 0.4 is
    // positive, so it reads 00:00 and not a dash.
    const Case cases[] = {
        {std::nullopt, u"—"_s},
        {0.0, u"—"_s},
        {-4.0, u"—"_s},
        {std::numeric_limits<double>::quiet_NaN(), u"—"_s},
        {std::numeric_limits<double>::infinity(), u"—"_s},
        {1e19, u"—"_s},
        {0.4, u"00:00"_s},
        {59.4, u"00:59"_s},
        {59.5, u"01:00"_s},
        {60.0, u"01:00"_s},
        {3725.0, u"62:05"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds ? std::to_string(*c.seconds) : std::string("none"));
        EXPECT_EQ(recycleBinDurationText(c.seconds), c.text);
    }
}

TEST(NoteHeading, isTheTitleUnlessItIsMissingOrEmpty) {
    struct Case {
        std::optional<QString> title;
        QString heading;
    };
    // Only a missing or empty title falls back to the timestamp. A title of spaces is kept as it
    // is, since the heading is not trimmed.
    const Case cases[] = {
        {std::nullopt, u"2026-03-01 09:00"_s},
        {u""_s, u"2026-03-01 09:00"_s},
        {u"   "_s, u"   "_s},
        {u"Standup"_s, u"Standup"_s},
    };
    for (const Case& c : cases) {
        const auto note = binListNote(1.0);
        note->setTitle(c.title);
        EXPECT_EQ(noteHeading(*note), c.heading);
    }
}

TEST_F(RecycleBinMessageListModelTest, listsTheBinNewestDeletionFirstWithEachNotesFigures) {
    // Taken from the clock the model was given, so the days computed here and in the model start
    // from the same moment.
    const double now = harness.clock.nowSeconds();
    const auto live = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-01 10:00"_s, 1.0,
                                                MessageSourceType::recorded, std::nullopt);
    const auto older = binListNote(recycleBinDaysBefore(now, 23), u"older words"_s, MessageSourceType::meeting);
    const auto newer = binListNote(recycleBinDaysBefore(now, 8), u"newer words"_s, MessageSourceType::fnQuick);
    const auto undated = binListNote(std::nullopt, u"undated"_s, MessageSourceType::imported);
    older->setTitle(u"Weekly sync"_s);
    newer->setCachedAudioDuration(3725.0);
    // The library order differs from the expected one, so the rows below can come only from
    // sorting by deletion time. The live note is left out and the undated one goes last.
    setLibrary(*state, {undated, live, older, newer});

    ASSERT_EQ(rowIds(), (QList<QUuid>{newer->id(), older->id(), undated->id()}));
    EXPECT_EQ(model->count(), 3);
    using Role = RecycleBinMessageListModel::Role;
    EXPECT_EQ(valueOf(older, Role::HeadingRole).toString(), u"Weekly sync"_s);
    EXPECT_EQ(valueOf(newer, Role::HeadingRole).toString(), u"2026-03-01 09:00"_s);
    EXPECT_EQ(valueOf(older, Role::MessageTextRole).toString(), u"older words"_s);
    EXPECT_EQ(valueOf(newer, Role::DaysLeftTextRole).toString(), u"22 days left"_s);
    EXPECT_FALSE(valueOf(newer, Role::IsUrgentRole).toBool());
    EXPECT_EQ(valueOf(older, Role::DaysLeftTextRole).toString(), u"7 days left"_s);
    EXPECT_TRUE(valueOf(older, Role::IsUrgentRole).toBool());
    // A note without a deletion time still gets a full 30 days.
    EXPECT_EQ(valueOf(undated, Role::DaysLeftRole).toLongLong(), 30);
    EXPECT_EQ(valueOf(newer, Role::DurationTextRole).toString(), u"62:05"_s);
    // This note has no cached duration, so the card shows the dash.
    EXPECT_EQ(valueOf(older, Role::DurationTextRole).toString(), u"—"_s);
    EXPECT_EQ(valueOf(newer, Role::SourceSymbolRole).toString(), u"bolt.fill"_s);
    EXPECT_EQ(valueOf(older, Role::SourceSymbolRole).toString(), u"video.fill"_s);
    EXPECT_EQ(valueOf(undated, Role::SourceSymbolRole).toString(), u"square.and.arrow.down.fill"_s);
    EXPECT_FALSE(valueOf(newer, Role::IsPlayingRole).toBool());
    EXPECT_FALSE(valueOf(newer, Role::IsBusyRole).toBool());
}

TEST_F(RecycleBinMessageListModelTest, notesEnteringAndLeavingTheBinAreRangesNotResets) {
    const auto a = binListNote(300.0);
    const auto b = binListNote(200.0);
    const auto c = binListNote(100.0);
    const auto live1 = binListNote(std::nullopt);
    const auto live2 = binListNote(std::nullopt);
    // binListNote marks its notes deleted; cleared here so that these two begin outside the bin.
    live1->setIsDeleted(false);
    live2->setIsDeleted(false);
    setLibrary(*state, {a, b, c, live1, live2});
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy counts(model.get(), &RecycleBinMessageListModel::countChanged);

    // Restored: the note changes, the list does not.
    ASSERT_TRUE(runTask(actions.restoreFromRecycleBin(b->id())));
    // The arguments of rowsRemoved are parent, first and last, so indexes 1 and 2 hold the range.
    // Here it is row 1 alone, the place of b between a and c.
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 1);
    EXPECT_EQ(removed[0][2].toInt(), 1);
    EXPECT_EQ(rowIds(), (QList<QUuid>{a->id(), c->id()}));

    // Two notes moved to the bin elsewhere at once: one range.
    for (const auto& note : {live1, live2}) {
        note->setIsDeleted(true);
        note->setDeletedAt(400.0);
    }
    // Both notes are changed before this call, so the model meets them together and can report one
    // range.
    state->refreshMessageIndexCaches();
    ASSERT_EQ(inserted.count(), 1);
    // Deleted at 400, both go ahead of a at 300, as rows 0 to 1. Their times are equal, and they
    // appear in library order.
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 1);
    EXPECT_EQ(rowIds(), (QList<QUuid>{live1->id(), live2->id(), a->id(), c->id()}));

    // Deleted for good: gone from the list.
    setLibrary(*state, {a, b, live1, live2});
    // The spy still holds the restore from above, so this removal is the second entry. It is row
    // 3, where c stood; b is in the library but no longer deleted, so it does not come back.
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed[1][1].toInt(), 3);
    EXPECT_EQ(rowIds(), (QList<QUuid>{live1->id(), live2->id(), a->id()}));

    EXPECT_EQ(resets.count(), 0);
    // One for each range: the restore, the insertion of two notes together, and the final removal.
    EXPECT_EQ(counts.count(), 3);
}

TEST_F(RecycleBinMessageListModelTest, aChangedNoteIsOneDataChangedForItsRowAndOnlyForWhatItShows) {
    const auto a = binListNote(300.0);
    const auto b = binListNote(200.0);
    setLibrary(*state, {a, b});
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    using Role = RecycleBinMessageListModel::Role;
    struct Case {
        const char* name;
        std::function<void()> change;
        QList<int> roles;
    };
    // The cases run in order on the same note, and the last relies on the first: the title is
    // already Renamed by then, so setting it again must signal nothing.
    const Case cases[] = {
        {"title", [&] { b->setTitle(u"Renamed"_s); }, {Role::HeadingRole}},
        {"text", [&] { b->setText(u"edited"_s); }, {Role::MessageTextRole}},
        {"duration", [&] { b->setCachedAudioDuration(61.0); }, {Role::DurationTextRole}},
        {"a field the card does not show", [&] { b->setIsCopied(true); }, {}},
        {"the same title again", [&] { b->setTitle(u"Renamed"_s); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changed.clear();
        c.change();
        // An empty role list means that no signal at all is expected, not a signal without roles.
        // In Qt a dataChanged with an empty list tells views that every role may have changed.
        if (c.roles.isEmpty()) {
            EXPECT_EQ(changed.count(), 0);
            continue;
        }
        ASSERT_EQ(changed.count(), 1);
        // The first and last index are both row 1, the place of b, so a is not redrawn.
        EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
        EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 1);
        EXPECT_EQ(changed[0][2].value<QList<int>>(), c.roles);
    }
    EXPECT_EQ(valueOf(b, Role::HeadingRole).toString(), u"Renamed"_s);
    EXPECT_EQ(valueOf(b, Role::DurationTextRole).toString(), u"01:01"_s);
}

TEST_F(RecycleBinMessageListModelTest, aNewPlayingNoteChangesOnlyTheRowsThatStartAndStop) {
    const auto a = binListNote(300.0);
    const auto b = binListNote(200.0);
    const auto c = binListNote(100.0);
    setLibrary(*state, {a, b, c});
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    using Role = RecycleBinMessageListModel::Role;

    state->setCurrentlyPlayingMessageID(b->id());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{Role::IsPlayingRole});
    EXPECT_TRUE(valueOf(b, Role::IsPlayingRole).toBool());

    changed.clear();
    state->setCurrentlyPlayingMessageID(c->id());
    // Two separate signals, first for the row that stops and then for the row that starts,
    // although the rows are neighbours. Row 0 is not touched.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed[1][0].value<QModelIndex>().row(), 2);
    EXPECT_FALSE(valueOf(b, Role::IsPlayingRole).toBool());
    EXPECT_TRUE(valueOf(c, Role::IsPlayingRole).toBool());
}

TEST_F(RecycleBinMessageListModelTest, playableOnlyWithAnAudioFileThatExists) {
    TempDir folder;
    const QString present = folder.path() + u"/present.m4a"_s;
    QFile file(present);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("audio");
    file.close();
    const auto withFile = binListNote(300.0);
    const auto missingFile = binListNote(200.0);
    const auto noAudio = binListNote(100.0);
    withFile->setAudioFileURLString(QUrl::fromLocalFile(present).toString());
    missingFile->setAudioFileURLString(QUrl::fromLocalFile(folder.path() + u"/gone.m4a"_s).toString());
    // Answers about files are cached outside the model, so the cache is emptied before the notes
    // are listed and the files are looked up afresh.
    clearFileExistsCache();
    setLibrary(*state, {withFile, missingFile, noAudio});

    using Role = RecycleBinMessageListModel::Role;
    EXPECT_TRUE(valueOf(withFile, Role::CanPlayRole).toBool());
    EXPECT_FALSE(valueOf(missingFile, Role::CanPlayRole).toBool());
    EXPECT_FALSE(valueOf(noAudio, Role::CanPlayRole).toBool());

    // A new audio reference is looked at again.
    missingFile->setAudioFileURLString(QUrl::fromLocalFile(present).toString());
    // Pointing the note at the existing file is enough; neither the cache nor the library is
    // renewed in between.
    EXPECT_TRUE(valueOf(missingFile, Role::CanPlayRole).toBool());
}

TEST_F(RecycleBinMessageListModelTest, daysLeftAreReadAgainOnRefreshNotOnATimer) {
    const double now = harness.clock.nowSeconds();
    // Six whole days leave 24. Two more days on the clock make it 8 days and 22 left.
    const auto note = binListNote(recycleBinDaysBefore(now, 6));
    setLibrary(*state, {note});
    using Role = RecycleBinMessageListModel::Role;
    ASSERT_EQ(valueOf(note, Role::DaysLeftRole).toLongLong(), 24);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

    harness.clock.advance(2.0 * 86400.0);
    // The figure is stored when read, so passing time alone leaves the old 24 in place until
    // refresh.
    EXPECT_EQ(valueOf(note, Role::DaysLeftRole).toLongLong(), 24);
    model->refresh();
    EXPECT_EQ(valueOf(note, Role::DaysLeftRole).toLongLong(), 22);
    ASSERT_EQ(changed.count(), 1);
    // The three roles derived from the days are reported together, even though neither 24 nor 22
    // is urgent and that flag keeps its value.
    EXPECT_EQ(changed[0][2].value<QList<int>>(),
              (QList<int>{Role::DaysLeftRole, Role::DaysLeftTextRole, Role::IsUrgentRole}));

    changed.clear();
    // With the clock unchanged the days come out the same, so a second refresh stays silent.
    model->refresh();
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(RecycleBinMessageListModelTest, aNewDeletionTimeMovesTheNoteToItsPlaceOnALaterTurn) {
    const auto a = binListNote(300.0);
    const auto b = binListNote(200.0);
    const auto c = binListNote(100.0);
    setLibrary(*state, {a, b, c});
    QSignalSpy moved(model.get(), &QAbstractItemModel::rowsMoved);

    c->setDeletedAt(400.0);
    // The setter does not have to reorder the rows at once; the posted work is run here so that
    // the move has happened before the order is read.
    runPostedWork();

    EXPECT_EQ(rowIds(), (QList<QUuid>{c->id(), a->id(), b->id()}));
    // The note travels as a single move, which lets a view keep its delegate instead of removing
    // and creating one.
    EXPECT_EQ(moved.count(), 1);
}

TEST_F(RecycleBinMessageListModelTest, aReloadedListKeepsTheRowsAndFollowsTheNewNotes) {
    const auto a = binListNote(300.0, u"before"_s);
    setLibrary(*state, {a});
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);

    // A different object with the same id, as after reading the library again. Rows are matched by
    // id, so no row is removed or inserted.
    auto reloaded = std::make_shared<Message>(a->id(), a->timestamp(), a->createdAt(), a->sourceType(), std::nullopt);
    reloaded->setText(u"after"_s);
    reloaded->setIsDeleted(true);
    reloaded->setDeletedAt(300.0);
    setLibrary(*state, {reloaded});

    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    using Role = RecycleBinMessageListModel::Role;
    EXPECT_EQ(value(0, Role::MessageTextRole).toString(), u"after"_s);
    // Edits the new object after the swap: the row has to follow it and not the one it replaced.
    reloaded->setText(u"edited"_s);
    EXPECT_EQ(value(0, Role::MessageTextRole).toString(), u"edited"_s);
    EXPECT_EQ(model->noteOf(a->id()), reloaded);
}

TEST_F(RecycleBinMessageListModelTest, busyNotesChangeOnlyTheirRow) {
    const auto a = binListNote(300.0);
    const auto b = binListNote(200.0);
    setLibrary(*state, {a, b});
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    using Role = RecycleBinMessageListModel::Role;

    model->setBusy(b->id(), true);
    // Setting the same value again must not signal, so the count below stays at 1.
    model->setBusy(b->id(), true);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_TRUE(valueOf(b, Role::IsBusyRole).toBool());
    EXPECT_FALSE(valueOf(a, Role::IsBusyRole).toBool());
    EXPECT_TRUE(model->hasBusyNotes());

    // Once the one busy note is released, hasBusyNotes turns false again along with the row's
    // role.
    model->setBusy(b->id(), false);
    EXPECT_FALSE(model->hasBusyNotes());
    EXPECT_FALSE(valueOf(b, Role::IsBusyRole).toBool());
}
