/*
 * Drives the paragraph list model and the search model on top of it through their public calls,
 * and checks both the roles that rows answer and the signals sent on the way. Paragraphs are
 * addressed by id and turned into rows by the model, so several tests use ids that differ from the
 * rows. Signal spies are attached after the set-up calls, so that they count only the change under
 * test. Where a model tester is attached, it checks the model's own consistency during each
 * change.
 */
#include "ui/detail/DetailParagraphListModel.h"

#include "support/PrintTo.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The end is five seconds after the start whatever follows, so neighbours may overlap in time.
// These tests look at start times and ids, not at ends.
TranscriptParagraph paragraphAt(int id, double start, const QString& text) {
    TranscriptParagraph paragraph;
    paragraph.id = id;
    paragraph.startTime = start;
    paragraph.endTime = start + 5;
    paragraph.text = text;
    return paragraph;
}

// Reads through the base class and the id role, so the same helper serves the list and the search
// model, and shows the rows in the order a view would see.
QList<int> shownIds(const QAbstractItemModel& model) {
    QList<int> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.index(row, 0).data(DetailParagraphListModel::ParagraphIdRole).toInt());
    return ids;
}

} // namespace

TEST(DetailParagraphListModel, listsReplacesAppendsAndEditsRowsByParagraphId) {
    DetailParagraphListModel list;
    // The tester must be attached before the first change, because it follows the model's signals.
    // In fatal mode an inconsistent row count or index aborts the run at the place where it
    // happens.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    list.setParagraphs({paragraphAt(0, 0, u"First."_s), paragraphAt(1, 5, u"Second."_s)});
    EXPECT_EQ(shownIds(list), (QList<int>{0, 1}));
    list.appendParagraphs({paragraphAt(2, 10, u"Third."_s)});
    EXPECT_EQ(shownIds(list), (QList<int>{0, 1, 2}));
    EXPECT_EQ(list.rowOfParagraph(2), 2);
    EXPECT_EQ(list.rowOfParagraph(7), -1);

    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(list.replaceParagraph(paragraphAt(1, 5, u"Second, edited."_s)));
    // An assertion that ends the test here, because the next line reads the first signal and there
    // must be one.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(list.index(1).data(DetailParagraphListModel::ParagraphRole).value<TranscriptParagraph>().text,
              u"Second, edited."_s);
    // An id that no row has is refused with false; the row is not appended.
    EXPECT_FALSE(list.replaceParagraph(paragraphAt(9, 0, u"Nobody's."_s)));

    list.setParagraphs({paragraphAt(0, 0, u"Afresh."_s)});
    EXPECT_EQ(shownIds(list), (QList<int>{0}));
    // The lookup by id must follow a reset: id 2 was at row 2 before the list was replaced.
    EXPECT_EQ(list.rowOfParagraph(2), -1);
}

TEST(DetailParagraphListModel, widensTheTimeColumnOnceTheLastParagraphStartsAnHourIn) {
    DetailParagraphListModel list;
    EXPECT_EQ(list.meetingGutterWidth(), 44) << "no paragraphs";
    // Expects one signal over both calls below: the first leaves the width at 44, since 3599.9 s
    // is still under an hour, and only the start at 3600 s moves it to 60.
    QSignalSpy widths(&list, &DetailParagraphListModel::meetingGutterWidthChanged);
    list.setParagraphs({paragraphAt(0, 0, u"a"_s), paragraphAt(1, 3599.9, u"b"_s)});
    EXPECT_EQ(list.meetingGutterWidth(), 44);
    list.appendParagraphs({paragraphAt(2, 3600, u"c"_s)});
    EXPECT_EQ(list.meetingGutterWidth(), 60) << "for every paragraph, earlier ones too";
    EXPECT_EQ(widths.size(), 1);
}

TEST(DetailParagraphListModel, tellsOnlyTheRowsWhoseTranslationChanged) {
    DetailParagraphListModel list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    list.setParagraphs({paragraphAt(0, 0, u"One."_s), paragraphAt(4, 5, u"Two."_s), paragraphAt(5, 9, u"Three."_s)});
    list.setTranslations({{0, u"Uno."_s}, {4, u"Dos."_s}});
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    // A new map replaces the old one. Row 0 keeps "Uno." and is not told, row 1 loses its text
    // because id 4 is missing, and row 2 gains one for id 5.
    list.setTranslations({{0, u"Uno."_s}, {5, u"Tres."_s}});
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 2);
    EXPECT_EQ(list.index(2).data(DetailParagraphListModel::TranslationRole).toString(), u"Tres."_s);
    EXPECT_TRUE(list.index(1).data(DetailParagraphListModel::TranslationRole).toString().isEmpty());
}

// The playing range reaches the rows' texts through the list's feed: a move
// within a paragraph tells the feed alone; a new paragraph empties the feed
// before the row that stops playing hears of it, and gives the new range
// before the row that starts does, so no row ever reads another's range.
TEST(DetailParagraphListModel, feedsThePlayingRangeSoThatNoRowReadsAnothersRange) {
    DetailParagraphListModel model;
    model.setParagraphs({paragraphAt(1, 0, u"First words."_s), paragraphAt(2, 5, u"Second words."_s)});
    // One reference serves the whole test, so the model has to go on publishing through the same
    // feed object.
    PlaybackRangeFeed& feed = *model.highlightFeed();
    QStringList heard;
    // Asks the rows themselves which one plays, and gives -1 when none does.
    const auto highlightedRow = [&model] {
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row).data(DetailParagraphListModel::IsHighlightedRole).toBool())
                return row;
        }
        return -1;
    };
    // Both handlers run directly inside the emitting call, so `heard` keeps the exact order of the
    // signals together with what a row would read at that moment.
    QObject::connect(&feed, &PlaybackRangeFeed::rangeChanged, [&] {
        heard.append(u"feed %1-%2 while row %3 plays"_s.arg(feed.range().start).arg(feed.range().end).arg(highlightedRow()));
    });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& at) {
        heard.append(u"row %1 told, feed %2-%3"_s.arg(at.row()).arg(feed.range().start).arg(feed.range().end));
    });

    model.setHighlight(1, CharacterRange{0, 5});
    model.setHighlight(1, CharacterRange{6, 12});
    // The model already names row 1 as playing when the feed is emptied to 0-0. Then row 0 is
    // told, the feed takes 0-6, and row 1 is told last.
    model.setHighlight(2, CharacterRange{0, 6});
    model.setHighlight(std::nullopt, std::nullopt);
    EXPECT_EQ(heard, (QStringList{
                         u"feed 0-5 while row 0 plays"_s, u"row 0 told, feed 0-5"_s,
                         u"row 0 told, feed 0-5"_s, u"feed 6-12 while row 0 plays"_s,
                         u"feed 0-0 while row 1 plays"_s, u"row 0 told, feed 0-0"_s,
                         u"feed 0-6 while row 1 plays"_s, u"row 1 told, feed 0-6"_s,
                         u"feed 0-0 while row -1 plays"_s, u"row 1 told, feed 0-0"_s,
                     }));
}

TEST(DetailParagraphSearchModel, keepsTheParagraphsThatHoldTheQueryInEitherChineseScript) {
    DetailParagraphListModel list;
    list.setParagraphs({paragraphAt(0, 0, u"我们讨论了软件的发布。"_s), paragraphAt(1, 5, u"Résumé of the café visit."_s),
                        paragraphAt(2, 9, u"繁體中文的段落。"_s), paragraphAt(3, 12, u"Nothing here."_s)});
    // The search model is built on the list by reference, so the list is declared first and
    // outlives it.
    DetailParagraphSearchModel search(list);
    QAbstractItemModelTester tester(&search, QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct Case {
        QString query;
        QList<int> shown;
    };
    const Case cases[] = {
        {QString(), {0, 1, 2, 3}},
        {u"軟件"_s, {0}},
        {u"繁体"_s, {2}},
        {u"CAFE"_s, {1}},
        {u"resume"_s, {1}},
        {u"nowhere"_s, {}},
    };
    // One search model takes all queries in turn, so each starts from the rows the last one left:
    // going from row 2 to row 1 must both remove and insert rows under the tester.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        search.setSearchText(c.query);
        EXPECT_EQ(shownIds(search), c.shown);
    }
}
