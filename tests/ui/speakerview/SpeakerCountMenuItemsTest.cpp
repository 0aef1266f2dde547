// The speaker count choice: automatic, a divider, then 2 to 8, in the
// meeting's wording for meetings; the model behind the QML menus and the
// re-run link.

#include "ui/speakerview/SpeakerCountMenuItems.h"

#include "support/PrintTo.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Checks the speaker count list as plain items, then through the model and the re-run menu, which
// hand a chosen row's count to a callback. Automatic is an absent count in row 0 and the divider
// is row 1, so from row 2 on the row number equals the count; the later tests pick rows by that.
TEST(SpeakerCountMenuItems, listAutomaticThenExactCounts) {
    struct Case {
        bool isMeeting;
        QString automatic;
        QString three;
    };
    const Case cases[] = {
        {false, u"Auto-detect speaker count"_s, u"3 speakers"_s},
        {true, u"Auto-detect remote speakers"_s, u"3 remote speakers"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isMeeting ? "meeting" : "note");
        const QList<SpeakerCountMenuItem> items = speakerCountMenuItems(c.isMeeting);
        // One automatic row, one divider and seven counts make nine; another size ends the test
        // before at() could index past the end.
        ASSERT_EQ(items.size(), 9);
        EXPECT_EQ(items.at(0), (SpeakerCountMenuItem{false, u"speaker-rerun-auto"_s, c.automatic, std::nullopt}));
        EXPECT_TRUE(items.at(1).isDivider);
        QList<std::optional<int>> counts;
        for (qsizetype at = 2; at < items.size(); ++at) {
            EXPECT_FALSE(items.at(at).isDivider);
            counts.append(items.at(at).count);
        }
        EXPECT_EQ(counts, (QList<std::optional<int>>{2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(items.at(3).title, c.three);
    }
}

TEST(SpeakerCountMenuItems, choosingARowRunsItsCount) {
    QList<std::optional<int>> runs;
    SpeakerCountMenuItems model(false, [&runs](std::optional<int> count) { runs.append(count); });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Row 0 runs the absent count, rows 2 and 8 their own; the divider and the out-of-range 9 and
    // -1 must run nothing, so six calls leave three runs.
    for (const int row : {0, 1, 2, 8, 9, -1})
        model.choose(row);
    EXPECT_EQ(runs, (QList<std::optional<int>>{std::nullopt, 2, 8}));
    EXPECT_EQ(model.data(model.index(1), SpeakerCountMenuItems::IsDividerRole), true);
    // Automatic reads as an invalid QVariant, which QML can tell from a count of 0.
    EXPECT_EQ(model.data(model.index(0), SpeakerCountMenuItems::CountRole), QVariant());
    EXPECT_EQ(model.data(model.index(8), SpeakerCountMenuItems::CountRole), 8);

    // New wording is announced once as changed data; setting the same value again must stay
    // silent.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setIsMeeting(true);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(model.data(model.index(4), SpeakerCountMenuItems::TitleRole), u"4 remote speakers"_s);
    model.setIsMeeting(true);
    EXPECT_EQ(changed.size(), 1);
}

TEST(SpeakerRerunMenu, linkTextsAndDisabledState) {
    QList<std::optional<int>> runs;
    SpeakerRerunMenu menu(true, true, [&runs](std::optional<int> count) { runs.append(count); });
    EXPECT_EQ(menu.label(), u"Not right?"_s);
    EXPECT_EQ(menu.help(), u"Re-run Speaker Detection"_s);
    EXPECT_TRUE(menu.isDisabled());
    EXPECT_TRUE(menu.items()->isMeeting());
    // Created after construction, the spy counts the setters alone: true to false signals, false
    // to false does not.
    QSignalSpy disabled(&menu, &SpeakerRerunMenu::isDisabledChanged);
    menu.setIsDisabled(false);
    menu.setIsDisabled(false);
    EXPECT_EQ(disabled.size(), 1);
    menu.items()->choose(5);
    EXPECT_EQ(runs, (QList<std::optional<int>>{5}));
}

} // namespace
