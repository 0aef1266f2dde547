#include "SettingsPageFixture.h"
#include "ui/settings/TranscriptionSettingsViewModel.h"
#include "ui/view/QuickViewHarness.h"

#include <QColor>
#include <QUrl>

#include <gtest/gtest.h>

// Every section of the page is laid out by this one view, so a wrong gap or
// a spacing between rows would show on all of them.
TEST(SettingsSection, stacksRowsWithoutSpacingOnAHalfStrengthCardBelowItsHeader) {
    QuickViewHarness harness;
    harness.load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/SectionHost.qml")));
    QQuickItem* header = harness.item<QQuickItem>(QStringLiteral("settingsSectionHeader"));
    QQuickItem* card = harness.item<QQuickItem>(QStringLiteral("settingsSectionCard"));
    QQuickItem* first = harness.item<QQuickItem>(QStringLiteral("firstRow"));
    QQuickItem* second = harness.item<QQuickItem>(QStringLiteral("secondRow"));
    ASSERT_TRUE(header && card && first && second);

    EXPECT_EQ(header->property("text").toString(), QStringLiteral("General"));
    EXPECT_DOUBLE_EQ(card->y(), header->y() + header->height() + 20);
    EXPECT_DOUBLE_EQ(card->width(), 400);
    EXPECT_DOUBLE_EQ(first->y(), 0);
    // The divider is one point high and nothing stands between the rows.
    EXPECT_DOUBLE_EQ(second->y(), 31);
    EXPECT_DOUBLE_EQ(card->height(), 71);
    EXPECT_DOUBLE_EQ(first->width(), 400);
    EXPECT_DOUBLE_EQ(card->property("radius").toDouble(), 12);
    EXPECT_NEAR(card->property("color").value<QColor>().alphaF(), 0.5, 0.01);
}

// A section is laid out at no width before its window gives it one; its
// rows, their titles wrapped onto many lines at first, then keep each switch
// beside its own title and inside its own row.
TEST(SettingsSection, aRowLaidOutNarrowFirstKeepsItsSwitchBesideItsTitle) {
    QuickViewHarness harness;
    SettingsPageFixture page;
    page.state->setActiveBackend(QStringLiteral("appleSpeechTranscriber"));
    TranscriptionSettingsViewModel section(page.services());
    harness.loadUi(QStringLiteral("settings/TranscriptionSettingsSection.qml"),
                   {{QStringLiteral("viewModel"), QVariant::fromValue(&section)}}, QSize(640, 600));
    QQuickItem* row = harness.item<QQuickItem>(QStringLiteral("removeFillerWordsRow"));
    ASSERT_TRUE(row);
    QQuickItem* title = row->findChild<QQuickItem*>(QStringLiteral("settingsRowTitle"));
    QQuickItem* toggle = row->findChild<QQuickItem*>(QStringLiteral("settingsToggleSwitch"));
    ASSERT_TRUE(title && toggle);
    EXPECT_LT(title->height(), 30);
    const qreal titleMiddle = title->mapToItem(row, QPointF(0, title->height() / 2)).y();
    const qreal toggleMiddle = toggle->mapToItem(row, QPointF(0, toggle->height() / 2)).y();
    EXPECT_NEAR(toggleMiddle, titleMiddle, 2);
}
