// The dropdowns' views on the offscreen platform.
#include "fakes/core/FakeClock.h"
#include "recognition/catalog/TranscriptionMode.h"
#include "text/TranscriptionLanguage.h"
#include "ui/sidebar/LanguageDropdownViewModel.h"
#include "ui/sidebar/StyledDropdownViewModel.h"
#include "ui/view/QuickViewHarness.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

void clickAt(QQuickItem* item, QPointF local) {
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
}
void clickCentre(QQuickItem* item) {
    clickAt(item, QPointF(item->width() / 2, item->height() / 2));
}

class StyledPickerRowViewTest : public testing::Test {
protected:
    StyledPickerRowViewTest() {
        harness.loadUi(u"sidebar/StyledPickerRow.qml"_s, {{u"viewModel"_s, QVariant::fromValue(row.get())}},
                       QSize(480, 320));
    }
    ~StyledPickerRowViewTest() override { harness.view.reset(); }
    QQuickItem* field() const { return harness.item(u"styledDropdown"_s); }
    QList<QQuickItem*> rows() const { return harness.items(u"styledDropdownRow"_s); }
    StyledDropdownViewModel& dropdown() { return *row->dropdown(); }

    std::unique_ptr<StyledPickerRowViewModel> row{
        StyledPickerRowViewModel::create(u"Mode"_s, std::nullopt, std::nullopt, TranscriptionMode::fast)};
    QuickViewHarness harness;
};

} // namespace

TEST_F(StyledPickerRowViewTest, aClickOpensTheListAndAClickOutsideOrEscapeClosesIt) {
    ASSERT_NE(field(), nullptr);
    EXPECT_DOUBLE_EQ(field()->width(), 200);
    EXPECT_FALSE(harness.shows(u"styledPickerRowDescription"_s));
    clickCentre(field());
    harness.settle();
    EXPECT_TRUE(dropdown().isExpanded());
    ASSERT_EQ(rows().size(), 2);

    clickAt(harness.root(), QPointF(5, harness.root()->height() - 5));
    harness.settle();
    EXPECT_FALSE(dropdown().isExpanded());

    clickCentre(field());
    harness.settle();
    ASSERT_TRUE(dropdown().isExpanded());
    QTest::keyClick(harness.view.get(), Qt::Key_Escape);
    harness.settle();
    EXPECT_FALSE(dropdown().isExpanded());
    EXPECT_TRUE(field()->hasActiveFocus());

    // A click on the field while open closes it rather than reopening.
    clickCentre(field());
    harness.settle();
    clickCentre(field());
    harness.settle();
    EXPECT_FALSE(dropdown().isExpanded());
}

TEST_F(StyledPickerRowViewTest, theKeyboardOpensMovesAndPicks) {
    QTest::keyClick(harness.view.get(), Qt::Key_Tab);
    harness.settle();
    ASSERT_TRUE(field()->hasActiveFocus());
    QTest::keyClick(harness.view.get(), Qt::Key_Space);
    harness.settle();
    ASSERT_TRUE(dropdown().isExpanded());
    ASSERT_EQ(rows().size(), 2);
    EXPECT_TRUE(rows().at(0)->hasActiveFocus());
    QTest::keyClick(harness.view.get(), Qt::Key_Down);
    harness.settle();
    EXPECT_TRUE(rows().at(1)->hasActiveFocus());
    QTest::keyClick(harness.view.get(), Qt::Key_Return);
    harness.settle();
    EXPECT_FALSE(dropdown().isExpanded());
    EXPECT_EQ(dropdown().selectionAs<TranscriptionMode>(), TranscriptionMode::accurate);
}

TEST(LanguagePickerRowView, theSearchFieldTakesTheKeyboardATenthOfASecondAfterOpening) {
    FakeSettingsStore settings;
    FakeClock clock;
    LanguagePickerRowViewModel row(settings, clock, TranscriptionLanguage::english, {});
    {
        QuickViewHarness harness;
        harness.loadUi(u"sidebar/LanguagePickerRow.qml"_s, {{u"viewModel"_s, QVariant::fromValue(&row)}},
                       QSize(480, 520));
        QQuickItem* field = harness.item(u"languageDropdown"_s);
        ASSERT_NE(field, nullptr);
        clickCentre(field);
        harness.settle();
        ASSERT_TRUE(row.dropdown()->isExpanded());
        QQuickItem* search = harness.shown(u"languageSearchField"_s);
        ASSERT_NE(search, nullptr);
        EXPECT_FALSE(search->hasActiveFocus());
        clock.advance(LanguageDropdownViewModel::kSearchFocusDelay);
        harness.settle();
        EXPECT_TRUE(search->hasActiveFocus());
        for (char key : {'d', 'e', 'u'})
            QTest::keyClick(harness.view.get(), key);
        harness.settle();
        EXPECT_EQ(row.dropdown()->searchText(), u"deu"_s);
        EXPECT_EQ(row.dropdown()->languages()->count(), 1);
        QTest::keyClick(harness.view.get(), Qt::Key_Escape);
        harness.settle();
        EXPECT_FALSE(row.dropdown()->isExpanded());
        harness.view.reset();
    }
}
