#include "ui/mainwindow/HomeMessageListModel.h"

#include "MainWindowFixture.h"
#include "app/state/MessageFilterOption.h"
#include "app/state/ProgressTicker.h"
#include "support/PrintTo.h"
#include "ui/mainwindow/HomeListViewModel.h"

#include <QAbstractItemModelTester>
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
    EXPECT_EQ(model.resetCount(), 0);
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
    state->playbackClock->setCurrentTime(12.0);
    second->setIsCopied(true);
    EXPECT_EQ(changes.count(), 2);

    state->setCurrentlyPlayingMessageID(second->id());
    EXPECT_EQ(changes.count(), 3);
    EXPECT_TRUE(model.data(at, HomeMessageListModel::IsPlayingRole).toBool());
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(HomeMessageListModelTest, theSearchFilterShowsMatchesAndRetestsAChangedNote) {
    addNote(MessageSourceType::recorded, u"release plan"_s);
    const auto other = addNote(MessageSourceType::recorded, u"budget"_s);
    HomeMessageListModel model(*state);
    HomeSearchFilterModel filtered(model);
    QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(filtered.rowCount(), 2);
    filtered.setSearch(true, u"release"_s);
    EXPECT_EQ(filtered.rowCount(), 1);
    other->setText(u"release budget"_s);
    EXPECT_EQ(filtered.rowCount(), 2);
    EXPECT_EQ(filtered.rowOfNote(other->id()), filtered.mapFromSource(model.index(model.rowOf(other->id()))).row());
    filtered.setSearch(true, QString());
    EXPECT_EQ(filtered.rowCount(), 2);
    filtered.setSearch(false, u"nothing matches this"_s);
    EXPECT_EQ(filtered.rowCount(), 2);
}
