#include "ui/mainwindow/HomeMessageListModel.h"

#include "MainWindowFixture.h"
#include "library/record/MessageCreation.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "state/MessageFilterOption.h"
#include "state/ProgressTicker.h"
#include "support/PrintTo.h"
#include "ui/mainwindow/HomeListViewModel.h"
#include "state/recording/RecordingState.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class HomeMessageListModelTest : public testing::Test, protected MainWindowFixture {
protected:
    QList<QUuid> rowIds(const HomeMessageListModel& model) const {
        QList<QUuid> ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids.append(model.noteAt(row)->id());
        return ids;
    }
    QList<QUuid> filteredIds() {
        QList<QUuid> ids;
        for (const auto& note : state->filteredMessages())
            ids.append(note->id());
        return ids;
    }
};

} // namespace

TEST_F(HomeMessageListModelTest, followsRandomChangesOfTheLibraryInRangesWithoutAReset) {
    HomeMessageListModel model(*state);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QRandomGenerator random(20261219);
    const MessageSourceType sources[] = {MessageSourceType::recorded, MessageSourceType::imported,
                                         MessageSourceType::fnQuick};
    QList<std::shared_ptr<Message>> notes;
    for (int step = 0; step < 400; ++step) {
        const int action = static_cast<int>(random.bounded(6));
        if (action <= 1 || notes.isEmpty()) {
            notes.append(addNote(sources[random.bounded(3)], u"note %1"_s.arg(step)));
        } else {
            const auto& note = notes[static_cast<int>(random.bounded(notes.size()))];
            if (action == 2)
                note->setText(u"edited %1"_s.arg(step));
            else if (action == 3)
                note->isDeleted() ? restore(note) : recycle(note);
            else
                state->setSelectedFilter(allMessageFilterOptions()[random.bounded(4)]);
        }
        ASSERT_EQ(rowIds(model), filteredIds()) << "step " << step;
    }
    EXPECT_EQ(model.freshStartCount(), 0);
}

// Switching the filter of a long mixed list scatters the change over
// thousands of ranges: the rows start afresh instead, and stay right.
TEST_F(HomeMessageListModelTest, aChangeScatteredOverALongListStartsTheRowsAfresh) {
    QList<std::shared_ptr<Message>> many;
    for (int i = 0; i < 3000; ++i)
        many.append(makeNote(i % 2 ? MessageSourceType::recorded : MessageSourceType::imported, u"n%1"_s.arg(i)));
    notes.add(many);
    HomeMessageListModel model(*state);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);

    // Every row goes in one range and the new ones come in one: a list
    // keeps its delegates for them, which a reset would not.
    state->setSelectedFilter(MessageFilterOption::recorded);
    EXPECT_EQ(model.freshStartCount(), 1);
    EXPECT_EQ(rowIds(model), filteredIds());
    EXPECT_TRUE(resets.isEmpty());
    ASSERT_EQ(removals.count(), 1);
    EXPECT_EQ(removals.front()[2].toInt(), 2999);
    ASSERT_EQ(insertions.count(), 1);
    EXPECT_EQ(insertions.front()[2].toInt(), 1499);
    for (const QUuid& id : rowIds(model))
        EXPECT_EQ(model.idAt(model.rowOf(id)), id);
    // One note more is one range again.
    addNote(MessageSourceType::recorded, u"one more"_s);
    EXPECT_EQ(model.freshStartCount(), 1);
    EXPECT_EQ(rowIds(model), filteredIds());
}

// A library longer than the rows a scattered change may move: a note that
// comes first and a run of old notes moved to the Recycle Bin at the end
// are each one range, not every row taken away and made anew.
TEST_F(HomeMessageListModelTest, aNoteThatComesOrARunThatGoesInAVeryLongListIsOneRange) {
    QList<std::shared_ptr<Message>> many;
    constexpr int kNotes = 270'000;
    many.reserve(kNotes);
    for (int i = 0; i < kNotes; ++i)
        many.append(makeNote(MessageSourceType::recorded, u"n"_s));
    notes.add(many);
    HomeMessageListModel model(*state);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int freshStarts = model.freshStartCount();
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);

    // A note being made for the list (an import's, a recording's) tells its
    // fields to no one until it is listed: its making looks for no row, which
    // would have the list hash every row's id to learn it is not among them.
    const int buildsBeforeMaking = model.rowIndexBuildCount();
    MessageCreationParameters parameters;
    parameters.id = QUuid::createUuid();
    parameters.text = u"being made"_s;
    parameters.sourceType = MessageSourceType::imported;
    parameters.originalFilename = u"clip.wav"_s;
    const std::unique_ptr<Message> made = initFromAudioFile(parameters, harness.clock, PlainPathBookmarks::shared());
    EXPECT_EQ(model.rowIndexBuildCount(), buildsBeforeMaking);

    const std::shared_ptr<Message> added = addNote(MessageSourceType::imported, u"imported"_s);
    EXPECT_EQ(model.freshStartCount(), freshStarts);
    ASSERT_EQ(insertions.size(), 1);
    EXPECT_EQ(insertions.front()[1].toInt(), 0);
    EXPECT_EQ(insertions.front()[2].toInt(), 0);
    EXPECT_TRUE(removals.isEmpty());
    EXPECT_EQ(model.noteAt(0), added);
    EXPECT_EQ(model.rowCount(), kNotes + 1);

    // The new note's own changes (an import's status, then its text) find it
    // at the top without an index of every row being built.
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    const int builds = model.rowIndexBuildCount();
    added->setText(u"imported, transcribed"_s);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.front()[0].toModelIndex().row(), 0);
    EXPECT_EQ(model.rowIndexBuildCount(), builds);
    // A note far down the list is looked up through the index.
    many[kNotes / 2]->setText(u"edited far down"_s);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.back()[0].toModelIndex().row(), model.rowOf(many[kNotes / 2]->id()));
    EXPECT_EQ(model.idAt(changes.back()[0].toModelIndex().row()), many[kNotes / 2]->id());
    EXPECT_EQ(model.rowIndexBuildCount(), builds + 1);

    // The oldest notes are listed last.
    for (int i = 0; i < 100; ++i)
        many[i]->setIsDeleted(true);
    state->refreshMessageIndexCaches();
    EXPECT_EQ(model.freshStartCount(), freshStarts);
    ASSERT_EQ(removals.size(), 1);
    EXPECT_EQ(removals.front()[1].toInt(), kNotes + 1 - 100);
    EXPECT_EQ(removals.front()[2].toInt(), kNotes);
    EXPECT_EQ(insertions.size(), 1);
    EXPECT_EQ(rowIds(model), filteredIds());
    EXPECT_EQ(model.idAt(model.rowOf(many[100]->id())), many[100]->id());
}

// A query that shows or hides thousands of scattered rows takes every row
// away and shows the new ones, a range each, never a reset (which would make
// the list build every card it shows anew); a narrower change, up to some
// thousand rows, stays a change of ranges, and a query that keeps the same
// rows changes nothing.
TEST_F(HomeMessageListModelTest, aSearchThatChangesManyRowsShowsItsRowsAfreshInTwoRanges) {
    QList<std::shared_ptr<Message>> many;
    for (int i = 0; i < 12'000; ++i)
        many.append(makeNote(MessageSourceType::recorded, i % 3 ? u"apple %1"_s.arg(i) : u"pear %1"_s.arg(i)));
    notes.add(many);
    HomeMessageListModel model(*state);
    HomeSearchFilterModel filtered(model);
    QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&filtered, &QAbstractItemModel::modelReset);
    QSignalSpy removals(&filtered, &QAbstractItemModel::rowsRemoved);
    QSignalSpy insertions(&filtered, &QAbstractItemModel::rowsInserted);
    QSignalSpy layouts(&filtered, &QAbstractItemModel::layoutChanged);
    const auto shownIds = [&] {
        QList<QUuid> ids;
        for (int row = 0; row < filtered.rowCount(); ++row)
            ids.append(model.noteAt(filtered.mapToNotesRow(row))->id());
        return ids;
    };
    const auto expectedIds = [&](const QString& word) {
        QList<QUuid> ids;
        for (const auto& note : state->filteredMessages())
            if (note->text().startsWith(word))
                ids.append(note->id());
        return ids;
    };
    const auto range = [](const QList<QVariant>& signal) {
        return std::pair(signal[1].toInt(), signal[2].toInt());
    };
    struct Step {
        const char* query;
        const char* shows;
        // The one range taken away and the one shown, for a change of every row.
        std::optional<std::pair<int, int>> removedAll;
        std::optional<std::pair<int, int>> insertedAll;
        bool removesRanges;
    };
    // 8,000 apples go; then some 3,600 pears; then a few hundred; then
    // another query that finds the same notes; then every note again.
    const Step steps[] = {{"pear", "pear", std::pair(0, 11'999), std::pair(0, 3'999), false},
                          {"pear 7", "pear 7", std::nullopt, std::nullopt, true},
                          {"pear 75", "pear 75", std::nullopt, std::nullopt, true},
                          {"ear 75", "pear 75", std::nullopt, std::nullopt, false},
                          {"", "", std::nullopt, std::nullopt, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.query);
        removals.clear();
        insertions.clear();
        const HomeSearchRun run = runHomeSearch(state->filteredMessages(), QString::fromUtf8(step.query));
        filtered.setSearch(&run);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_TRUE(layouts.isEmpty());
        if (step.removedAll) {
            ASSERT_EQ(removals.count(), 1);
            EXPECT_EQ(range(removals.front()), *step.removedAll);
            ASSERT_EQ(insertions.count(), 1);
            EXPECT_EQ(range(insertions.front()), *step.insertedAll);
        } else if (*step.query) {
            EXPECT_EQ(!removals.isEmpty(), step.removesRanges);
            EXPECT_TRUE(insertions.isEmpty());
        }
        EXPECT_EQ(shownIds(), expectedIds(QString::fromUtf8(step.shows)));
    }
    // The empty query showed every note again: the few left and the 11,990
    // or so that came back, one range from the first row to the last.
    ASSERT_EQ(removals.count(), 1);
    ASSERT_EQ(insertions.count(), 1);
    EXPECT_EQ(range(insertions.front()), std::pair(0, 11'999));
    EXPECT_EQ(filtered.rowCount(), 12'000);
}

TEST_F(HomeMessageListModelTest, aChangedNoteIsOneRowChangeAndATickIsNothing) {
    addNote(MessageSourceType::recorded, u"one"_s);
    const auto second = addNote(MessageSourceType::recorded, u"two"_s);
    HomeMessageListModel model(*state);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    second->setText(u"two, edited"_s);
    ASSERT_EQ(changes.count(), 1);
    const QModelIndex at = changes.front()[0].toModelIndex();
    EXPECT_EQ(at.row(), model.rowOf(second->id()));
    EXPECT_EQ(changes.front()[1].toModelIndex(), at);
    EXPECT_EQ(changes.front()[2].value<QList<int>>(), QList<int>{HomeMessageListModel::TextRole});
    EXPECT_EQ(model.data(at, HomeMessageListModel::TextRole).toString(), u"two, edited"_s);

    second->setTitle(u"Second"_s);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(model.data(at, HomeMessageListModel::HeadingRole).toString(), u"Second"_s);

    // Progress, playback position and fields the list does not show change nothing.
    state->progressTicker->setTranscriptionProgress(0.4);
    state->recording().playbackClock->setCurrentTime(12.0);
    second->setIsCopied(true);
    EXPECT_EQ(changes.count(), 2);

    state->setCurrentlyPlayingMessageID(second->id());
    EXPECT_EQ(changes.count(), 3);
    EXPECT_TRUE(model.data(at, HomeMessageListModel::IsPlayingRole).toBool());
    EXPECT_EQ(resets.count(), 0);
}

// The search's answers for every note of the library must go stale when the
// note changes, whether the current filter lists it or not.
TEST_F(HomeMessageListModelTest, tellsOfASearchedFieldOfEveryNoteBeforeItsRowChanges) {
    const auto quick = addNote(MessageSourceType::fnQuick, u"quick"_s);
    const auto recorded = addNote(MessageSourceType::recorded, u"recorded"_s);
    HomeMessageListModel model(*state);
    state->setSelectedFilter(MessageFilterOption::fnQuick);
    ASSERT_EQ(rowIds(model), QList<QUuid>{quick->id()});
    QList<QString> heard;
    QObject::connect(&model, &HomeMessageListModel::noteChanged, &model,
                     [&heard](const QUuid& id) { heard.append(u"changed "_s + id.toString()); });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model, [&heard, &model](const QModelIndex& at) {
        heard.append(u"row "_s + model.idAt(at.row()).toString());
    });

    recorded->setText(u"recorded, edited"_s);
    recorded->setIsCopied(true);
    quick->setTitle(u"Quick"_s);
    EXPECT_EQ(heard, (QList<QString>{u"changed "_s + recorded->id().toString(), u"changed "_s + quick->id().toString(),
                                     u"row "_s + quick->id().toString()}));

    // Listed again, the note shows what it was given meanwhile.
    state->setSelectedFilter(MessageFilterOption::all);
    const int row = model.rowOf(recorded->id());
    ASSERT_GE(row, 0);
    EXPECT_EQ(model.data(model.index(row), HomeMessageListModel::TextRole).toString(), u"recorded, edited"_s);

    // A note replaced by another object of its id (an import's final note,
    // made without telling) is told stale before the new object's row comes.
    heard.clear();
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                     [&heard](const QModelIndex&, int first) { heard.append(u"inserted "_s + QString::number(first)); });
    MessageCreationParameters parameters;
    parameters.id = quick->id();
    parameters.text = u"quick, final"_s;
    parameters.sourceType = MessageSourceType::fnQuick;
    const std::shared_ptr<Message> replacement =
        initFromAudioFile(parameters, harness.clock, PlainPathBookmarks::shared());
    QList<std::shared_ptr<Message>> notes = state->messages();
    std::replace(notes.begin(), notes.end(), quick, replacement);
    state->setMessages(notes);
    state->refreshMessageIndexCaches();
    const int replacedRow = model.rowOf(quick->id());
    ASSERT_GE(replacedRow, 0);
    EXPECT_EQ(model.noteAt(replacedRow), replacement);
    EXPECT_EQ(heard, (QList<QString>{u"changed "_s + quick->id().toString(),
                                     u"inserted "_s + QString::number(replacedRow)}));
}

TEST_F(HomeMessageListModelTest, aCardSnapshotChangeReachesItsRowOnlyAndASharedFlagIsOneRange) {
    addNote(MessageSourceType::recorded, u"one"_s);
    const auto second = addNote(MessageSourceType::recorded, u"two"_s);
    addNote(MessageSourceType::recorded, u"three"_s);
    HomeMessageListModel model(*state);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    const auto observedChanges = [&changes] {
        QList<QPair<int, int>> ranges;
        for (const QList<QVariant>& change : changes) {
            if (change[2].value<QList<int>>() == QList<int>{HomeMessageListModel::ObservedRole})
                ranges.append({change[0].toModelIndex().row(), change[1].toModelIndex().row()});
        }
        return ranges;
    };
    const int row = model.rowOf(second->id());

    // A burst about one note is one change of its row, once the turn ends.
    state->setCurrentTranscribingMessage(second);
    state->setCanCancelTranscription(true);
    EXPECT_TRUE(observedChanges().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(observedChanges(), (QList<QPair<int, int>>{{row, row}}));
    EXPECT_TRUE(model.data(model.index(row), HomeMessageListModel::ObservedRole)
                    .value<MessageBubbleObservedState>()
                    .ownerCanCancelTranscription);

    // A flag every card mirrors: one range over all rows, and the note with
    // facts of its own keeps them.
    changes.clear();
    state->setRecording(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(observedChanges(), (QList<QPair<int, int>>{{0, 2}}));
    const auto observedAt = [&model](int at) {
        return model.data(model.index(at), HomeMessageListModel::ObservedRole).value<MessageBubbleObservedState>();
    };
    for (int at = 0; at < model.rowCount(); ++at) {
        EXPECT_TRUE(observedAt(at).isRecording) << at;
        EXPECT_EQ(observedAt(at).ownerCanCancelTranscription, at == row) << at;
    }

    // Its facts gone, the row reads as every other again, also after the
    // next change of a shared flag.
    changes.clear();
    state->setCurrentTranscribingMessage(nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(observedChanges(), (QList<QPair<int, int>>{{row, row}}));
    state->setRecording(false);
    QCoreApplication::processEvents();
    for (int at = 0; at < model.rowCount(); ++at) {
        EXPECT_FALSE(observedAt(at).isRecording) << at;
        EXPECT_FALSE(observedAt(at).isTranscriptionOwner) << at;
    }
    EXPECT_EQ(observedAt(row), model.observedAt(0));

    // Ticks change no snapshot.
    changes.clear();
    state->progressTicker->setTranscriptionProgress(0.4);
    state->recording().playbackClock->setCurrentTime(12.0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(observedChanges().isEmpty());
}

// Far down a long list a row's card snapshot is taken when it is first read:
// read before and after a change, it shows the state as it stands, whether
// the rows came with the first list or started afresh.
TEST_F(HomeMessageListModelTest, aRowFarDownALongListShowsTheCurrentStateWhenReadBeforeAndAfterAChange) {
    QList<std::shared_ptr<Message>> many;
    for (int i = 0; i < 1500; ++i)
        many.append(makeNote(i % 2 ? MessageSourceType::recorded : MessageSourceType::imported, u"n%1"_s.arg(i)));
    notes.add(many);
    const struct {
        const char* name;
        MessageFilterOption filter;
    } cases[] = {{"the first list", MessageFilterOption::all}, {"rows started afresh", MessageFilterOption::recorded}};
    for (const auto& with : cases) {
        SCOPED_TRACE(with.name);
        state->setSelectedFilter(MessageFilterOption::all);
        HomeMessageListModel model(*state);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        state->setSelectedFilter(with.filter);
        ASSERT_GT(model.rowCount(), 700);
        const int far = model.rowCount() - 20;
        const std::shared_ptr<Message> farNote = model.noteAt(far);
        const auto observedAt = [&model](int at) {
            return model.data(model.index(at), HomeMessageListModel::ObservedRole).value<MessageBubbleObservedState>();
        };
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        const auto toldRows = [&changes] {
            QList<int> rows;
            for (const QList<QVariant>& change : changes) {
                for (int row = change[0].toModelIndex().row(); row <= change[1].toModelIndex().row(); ++row)
                    rows.append(row);
            }
            return rows;
        };

        // Facts of its own given before it was ever read.
        state->setCurrentTranscribingMessage(farNote);
        state->setCanCancelTranscription(true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(observedAt(far).isTranscriptionOwner);
        EXPECT_TRUE(observedAt(far).ownerCanCancelTranscription);
        EXPECT_EQ(model.observedAt(far), observedAt(far));

        // Once read, its row hears of the change and reads the new state.
        changes.clear();
        state->setCurrentTranscribingMessage(nullptr);
        QCoreApplication::processEvents();
        EXPECT_TRUE(toldRows().contains(far));
        EXPECT_FALSE(observedAt(far).isTranscriptionOwner);
        EXPECT_EQ(observedAt(far), observedAt(0));

        // A flag every card mirrors reaches the rows read and those not read yet.
        state->setRecording(true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(observedAt(far).isRecording);
        EXPECT_TRUE(observedAt(far + 5).isRecording);
        EXPECT_TRUE(observedAt(0).isRecording);
        state->setRecording(false);
        QCoreApplication::processEvents();
        EXPECT_FALSE(observedAt(far + 10).isRecording);
        EXPECT_FALSE(observedAt(far).isRecording);
        EXPECT_EQ(model.noteAt(far), farNote);
    }
}

TEST_F(HomeMessageListModelTest, theSearchFilterRetestsANoteWhoseStatusAloneChanged) {
    const auto note = addNote(MessageSourceType::recorded, u"budget talk"_s);
    note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    HomeMessageListModel model(*state);
    HomeSearchFilterModel filtered(model);
    const HomeSearchRun budget = runHomeSearch(state->filteredMessages(), u"budget"_s);
    filtered.setSearch(&budget);
    EXPECT_EQ(filtered.rowCount(), 0);
    note->setTranscriptionStatus(MessageTranscriptionStatus::normal);
    EXPECT_EQ(filtered.rowCount(), 1);
    note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    EXPECT_EQ(filtered.rowCount(), 0);
}

TEST_F(HomeMessageListModelTest, theSearchFilterShowsMatchesAndRetestsAChangedNote) {
    addNote(MessageSourceType::recorded, u"release plan"_s);
    const auto other = addNote(MessageSourceType::recorded, u"budget"_s);
    HomeMessageListModel model(*state);
    HomeSearchFilterModel filtered(model);
    QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(filtered.rowCount(), 2);
    const HomeSearchRun release = runHomeSearch(state->filteredMessages(), u"release"_s);
    filtered.setSearch(&release);
    EXPECT_EQ(filtered.rowCount(), 1);
    other->setText(u"release budget"_s);
    EXPECT_EQ(filtered.rowCount(), 2);
    EXPECT_EQ(filtered.rowOfNote(other->id()), filtered.mapFromSource(model.index(model.rowOf(other->id()))).row());
    // A note the run never saw is tested when it arrives.
    addNote(MessageSourceType::recorded, u"release date"_s);
    addNote(MessageSourceType::recorded, u"lunch"_s);
    EXPECT_EQ(filtered.rowCount(), 3);
    const HomeSearchRun empty = runHomeSearch(state->filteredMessages(), QString());
    filtered.setSearch(&empty);
    EXPECT_EQ(filtered.rowCount(), 4);
    filtered.setSearch(&release);
    filtered.setSearch(nullptr);
    EXPECT_EQ(filtered.rowCount(), 4);
}

// An import puts its final note in its placeholder's place: another note
// object with the same id. The row goes and comes with the new object, so a
// card made for the row reads the final note, not the placeholder.
TEST_F(HomeMessageListModelTest, aNoteReplacedByAnotherObjectOfItsIdIsListedAnew) {
    const std::shared_ptr<Message> before = addNote(MessageSourceType::recorded, u"before"_s);
    const std::shared_ptr<Message> placeholder = addNote(MessageSourceType::imported, u"Extracting audio..."_s);
    const std::shared_ptr<Message> after = addNote(MessageSourceType::recorded, u"after"_s);
    HomeMessageListModel model(*state);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int row = model.rowOf(placeholder->id());
    ASSERT_GE(row, 0);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);

    auto final = std::make_shared<Message>(placeholder->id(), placeholder->timestamp(), placeholder->createdAt(),
                                           MessageSourceType::imported, std::nullopt);
    final->setText(u"the transcript"_s);
    QList<std::shared_ptr<Message>> notes = state->messages();
    notes.replace(notes.indexOf(placeholder), final);
    setLibrary(*state, std::move(notes));

    EXPECT_EQ(model.rowOf(final->id()), row);
    EXPECT_EQ(model.noteAt(row), final);
    EXPECT_EQ(model.data(model.index(row), HomeMessageListModel::TextRole).toString(), u"the transcript"_s);
    EXPECT_EQ(removals.size(), 1);
    EXPECT_EQ(insertions.size(), 1);
    EXPECT_EQ(model.freshStartCount(), 0);
    EXPECT_EQ(model.noteAt(model.rowOf(before->id())), before);
    EXPECT_EQ(model.noteAt(model.rowOf(after->id())), after);
}
