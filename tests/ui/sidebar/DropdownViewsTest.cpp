// The dropdowns' views on the offscreen platform.
#include "DeviceBench.h"
#include "RegistryHarness.h"
#include "fakes/core/FakeClock.h"
#include "recognition/catalog/TranscriptionMode.h"
#include "text/TranscriptionLanguage.h"
#include "ui/sidebar/LanguageDropdownViewModel.h"
#include "ui/sidebar/StyledDropdownViewModel.h"
#include "ui/sidebar/StyledMicrophoneDropdownViewModel.h"
#include "ui/view/QuickViewHarness.h"
#include "support/TempDir.h"

#include <QFile>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The point is in the item's own coordinates. Mapping it to the scene gives window coordinates,
// which is what the mouse event needs; the item must already be in a window.
void clickAt(QQuickItem* item, QPointF local) {
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
}
// Rows of one name repeat, some hidden: whether any of them shows.
bool anyShows(const QuickViewHarness& harness, const QString& name) {
    // The size is tested as well, because an item collapsed to zero width or height still counts
    // as visible. With no item of that name the answer is false.
    const QList<QQuickItem*> found = harness.items(name);
    return std::any_of(found.begin(), found.end(), [](QQuickItem* item) {
        return item->isVisible() && item->width() > 0 && item->height() > 0;
    });
}
void clickCentre(QQuickItem* item) {
    clickAt(item, QPointF(item->width() / 2, item->height() / 2));
}
// Clicks the language field; whether its list is open then.
bool clickLanguageFieldOpen(QuickViewHarness& harness, const LanguageDropdownViewModel& dropdown) {
    // A missing field also gives false, so a caller's single assertion covers both a field that
    // was not found and a list that did not open.
    QQuickItem* field = harness.item(u"languageDropdown"_s);
    if (!field)
        return false;
    clickCentre(field);
    harness.settle();
    return dropdown.isExpanded();
}

// Shows a picker row for the transcription mode in a window of 480 by 320. The row is declared
// before the harness, so the constructor can pass it to QML, and the destructor drops the view
// while the row still exists.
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

    // Starts at fast, so that picking the other row changes the selection and can be told from no
    // pick at all.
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

    // A point 5 from the left and 5 above the bottom edge, for instance (5, 315) in a root 320
    // high, clear of both the field and its open list.
    clickAt(harness.root(), QPointF(5, harness.root()->height() - 5));
    harness.settle();
    EXPECT_FALSE(dropdown().isExpanded());

    clickCentre(field());
    harness.settle();
    ASSERT_TRUE(dropdown().isExpanded());
    QTest::keyClick(harness.view.get(), Qt::Key_Escape);
    harness.settle();
    EXPECT_FALSE(dropdown().isExpanded());
    // Closing by Escape has to give focus back to the field, or the next key would no longer reach
    // the dropdown.
    EXPECT_TRUE(field()->hasActiveFocus());

    // A click on the field while open closes it rather than reopening.
    clickCentre(field());
    harness.settle();
    clickCentre(field());
    harness.settle();
    EXPECT_FALSE(dropdown().isExpanded());
}

TEST_F(StyledPickerRowViewTest, theKeyboardOpensMovesAndPicks) {
    // The first Tab after loading must land on the field itself; nothing in this test sets the
    // focus by hand.
    QTest::keyClick(harness.view.get(), Qt::Key_Tab);
    harness.settle();
    ASSERT_TRUE(field()->hasActiveFocus());
    QTest::keyClick(harness.view.get(), Qt::Key_Space);
    harness.settle();
    ASSERT_TRUE(dropdown().isExpanded());
    ASSERT_EQ(rows().size(), 2);
    // Opening moves the focus from the field to the first row, so a single Down is enough to reach
    // the second.
    EXPECT_TRUE(rows().at(0)->hasActiveFocus());
    QTest::keyClick(harness.view.get(), Qt::Key_Down);
    harness.settle();
    EXPECT_TRUE(rows().at(1)->hasActiveFocus());
    QTest::keyClick(harness.view.get(), Qt::Key_Return);
    harness.settle();
    EXPECT_FALSE(dropdown().isExpanded());
    // The mode began as fast, so accurate shows that Return picked the row the focus had moved to
    // and did not merely close the list.
    EXPECT_EQ(dropdown().selectionAs<TranscriptionMode>(), TranscriptionMode::accurate);
}

TEST(LanguagePickerRowView, theSearchFieldTakesTheKeyboardATenthOfASecondAfterOpening) {
    FakeSettingsStore settings;
    FakeClock clock;
    // The row lives on the stack, outside the block that holds the view, so it is still there when
    // the view is torn down.
    LanguagePickerRowViewModel row(settings, clock, TranscriptionLanguage::english, {});
    {
        QuickViewHarness harness;
        harness.loadUi(u"sidebar/LanguagePickerRow.qml"_s, {{u"viewModel"_s, QVariant::fromValue(&row)}},
                       QSize(480, 520));
        ASSERT_TRUE(clickLanguageFieldOpen(harness, *row.dropdown()));
        QQuickItem* search = harness.shown(u"languageSearchField"_s);
        ASSERT_NE(search, nullptr);
        // The fake clock moves only when told to, so this check cannot lose a race against the
        // delay. Focus arrives only after the clock is advanced by exactly that delay.
        EXPECT_FALSE(search->hasActiveFocus());
        clock.advance(LanguageDropdownViewModel::kSearchFocusDelay);
        harness.settle();
        EXPECT_TRUE(search->hasActiveFocus());
        // The keys go to the window, not to the search item, so the text arrives in the field only
        // if it really has the focus. The three letters leave one language in the list.
        for (char key : {'d', 'e', 'u'})
            QTest::keyClick(harness.view.get(), key);
        harness.settle();
        EXPECT_EQ(row.dropdown()->searchText(), u"deu"_s);
        EXPECT_EQ(row.dropdown()->languages()->count(), 1);
        // Pressed while the search field has the focus: Escape must close the list from there too.
        QTest::keyClick(harness.view.get(), Qt::Key_Escape);
        harness.settle();
        EXPECT_FALSE(row.dropdown()->isExpanded());
        harness.view.reset();
    }
}

namespace {

// A QML file of the test's own in the folder.
QString writeQml(const TempDir& folder, const QString& name, const QByteArray& text) {
    // Returns the path even when the file cannot be opened, since a fatal assertion is not
    // possible in a function that returns a value; the failure is still reported. The file is
    // closed on return, so the text is complete before QML loads it. The folder has to outlive
    // that load.
    const QString path = folder.file(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

} // namespace

// The kit's popup asked to open past the window's right and bottom edges
// lies inside the window, its margin from the edges.
TEST(MurmurPopupView, aPopupPlacedPastTheEdgesLiesInsideTheWindow) {
    TempDir folder;
    // At 400, 300 a content of 200 by 150 would reach to 600, 450, well beyond a window of 480 by
    // 360. Zero padding makes the content's rectangle the same as the popup's.
    const QString page = writeQml(folder, u"PastTheEdges.qml"_s, R"(import QtQuick
import Murmurscribe.Design
Item {
    MurmurPopup {
        x: 400
        y: 300
        padding: 0
        visible: true
        contentItem: Item { objectName: "popupContent"; implicitWidth: 200; implicitHeight: 150 }
    }
}
)");
    QuickViewHarness harness;
    harness.load(QUrl::fromLocalFile(page), {}, QSize(480, 360));
    QQuickItem* content = harness.shown(u"popupContent"_s);
    ASSERT_NE(content, nullptr);
    const QRectF placed = content->mapRectToScene(QRectF(0, 0, content->width(), content->height()));
    // The margin is 8, so the left edge lies at 480 - 8 - 200 = 272 and the top at 360 - 8 - 150 =
    // 202. The size is compared too: the popup must be moved, not shrunk.
    EXPECT_EQ(placed, QRectF(480 - 8 - 200, 360 - 8 - 150, 200, 150));
}

// The language list opens in the window wherever its field lies: under a
// field near the top, above one near the bottom edge, and, where neither
// side has room, moved and shrunk inside the window with its rows still
// showing under the search row.
TEST(LanguagePickerRowView, theListStaysInsideTheWindowNearItsEdges) {
    TempDir folder;
    const QString page = writeQml(folder, u"FieldAt.qml"_s, R"(import QtQuick
import Murmurscribe.Ui
import Murmurscribe.ViewModels
Item {
    id: root
    required property LanguageDropdownViewModel viewModel
    required property real fieldY
    LanguageDropdown { x: 20; y: root.fieldY; width: 300; viewModel: root.viewModel }
}
)");
    // The two flags say on which side of the field the whole list must lie. Both false means
    // neither: the list then overlaps the field's height.
    struct Case {
        int windowHeight;
        double fieldY;
        bool below;
        bool above;
    };
    // In the second case only 50 units remain from the field's top to the window's bottom edge, so
    // the list has to go above. In the third the window is 200 high and the field starts at 80,
    // too little on either side.
    const Case cases[] = {{520, 20, true, false}, {520, 470, false, true}, {200, 80, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.windowHeight << " " << c.fieldY);
        // Settings, clock, row and window are made anew for each case, so no open list or
        // selection carries over into the next.
        FakeSettingsStore settings;
        FakeClock clock;
        LanguagePickerRowViewModel row(settings, clock, TranscriptionLanguage::english, {});
        QuickViewHarness harness;
        harness.load(QUrl::fromLocalFile(page),
                     {{u"viewModel"_s, QVariant::fromValue(row.dropdown())}, {u"fieldY"_s, c.fieldY}},
                     QSize(480, c.windowHeight));
        ASSERT_TRUE(clickLanguageFieldOpen(harness, *row.dropdown()));
        QQuickItem* field = harness.item(u"languageDropdown"_s);
        QQuickItem* search = harness.shown(u"languageSearchField"_s);
        QQuickItem* list = harness.shown(u"languageList"_s);
        ASSERT_NE(search, nullptr);
        ASSERT_NE(list, nullptr);
        // All three rectangles are taken in scene coordinates, because the popup's items and the
        // field do not share a parent to compare them in.
        const QRectF fieldRect = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
        const QRectF searchRect = search->mapRectToScene(QRectF(0, 0, search->width(), search->height()));
        const QRectF listRect = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        // The search row is the upper part of the popup and the list the lower, so the top is
        // checked on one and the bottom on the other.
        EXPECT_GE(searchRect.top(), 0);
        EXPECT_LE(listRect.bottom(), c.windowHeight);
        EXPECT_GT(list->height(), 40) << "more than the search row shows";
        // Compared with the flag, not just required to be true, so the small window also fails if
        // the list lies wholly on one side.
        EXPECT_EQ(searchRect.top() >= fieldRect.bottom(), c.below);
        EXPECT_EQ(listRect.bottom() <= fieldRect.top(), c.above);
        harness.view.reset();
    }
}

namespace {

// Shows the microphone row over a manager that lists the devices of a test bench holding one
// source, "desk". Members are declared in the order they depend on each other: bench and job list,
// manager, row, and the window last.
class MicrophonePickerRowViewTest : public testing::Test, protected RegistryHarness {
protected:
    MicrophonePickerRowViewTest() {
        bench.add(DeviceBench::Kind::sineSource, u"desk"_s);
        // Background jobs are only collected here. That lets a test count the requests, and no
        // listing runs behind its back.
        manager = makeManager(bench.devices(), [this](std::function<void()> job) { queued.push_back(job); });
        row = std::make_unique<StyledMicrophonePickerRowViewModel>(*manager);
        harness.loadUi(u"sidebar/StyledMicrophonePickerRow.qml"_s,
                       {{u"viewModel"_s, QVariant::fromValue(row.get())}}, QSize(520, 360));
    }
    ~MicrophonePickerRowViewTest() override { harness.view.reset(); }

    PulseDeviceBench bench;
    std::vector<std::function<void()>> queued;
    std::unique_ptr<MicrophoneManager> manager;
    std::unique_ptr<StyledMicrophonePickerRowViewModel> row;
    QuickViewHarness harness;
};

} // namespace

TEST_F(MicrophonePickerRowViewTest, comingOnScreenRefreshesAndTheListShowsAutomaticADividerAndTheDevices) {
    // The row asked for a background listing when it appeared.
    EXPECT_EQ(queued.size(), 1u);
    QQuickItem* field = harness.item(u"microphoneDropdown"_s);
    ASSERT_NE(field, nullptr);
    EXPECT_DOUBLE_EQ(field->width(), 220);
    EXPECT_FALSE(anyShows(harness, u"microphoneUnavailableWarning"_s));

    clickCentre(field);
    harness.settle();
    ASSERT_TRUE(row->dropdown()->isExpanded());
    QList<QQuickItem*> rows;
    // Hidden rows carry the same object name, so they are filtered out before counting. The two
    // left are the automatic choice and the one device.
    for (QQuickItem* item : harness.items(u"microphoneDropdownRow"_s)) {
        if (item->isVisible())
            rows.append(item);
    }
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows.at(0)->hasActiveFocus());
    EXPECT_TRUE(anyShows(harness, u"microphoneDropdownDivider"_s));
    // The list is never narrower than 220.
    EXPECT_GE(rows.at(0)->width() + 8, 220.0);

    // Row 0 is the automatic choice, so row 1 is the device, and the click must both select its id
    // and close the list.
    clickCentre(rows.at(1));
    harness.settle();
    EXPECT_FALSE(row->dropdown()->isExpanded());
    EXPECT_EQ(manager->selectedDeviceId(), u"desk"_s);

    // Unplugged while the list is closed: the warning shows once the devices are listed again.
    bench.remove(u"desk"_s);
    // The queued jobs are not run in this test, so the removal is noticed through this direct
    // call.
    manager->refreshDevices();
    harness.settle();
    EXPECT_TRUE(anyShows(harness, u"microphoneUnavailableWarning"_s));
}

TEST(LanguagePickerRowView, aStarPinsTheHoveredLanguageIntoTheSectionAboveTheDivider) {
    FakeSettingsStore settings;
    FakeClock clock;
    // Three languages in a fixed order, so that index 2, used for the hover below, is German.
    LanguagePickerRowViewModel row(settings, clock, TranscriptionLanguage::english,
                                   {.availableLanguages = std::vector<TranscriptionLanguage>{
                                        TranscriptionLanguage::automatic, TranscriptionLanguage::english,
                                        TranscriptionLanguage::german}});
    QuickViewHarness harness;
    harness.loadUi(u"sidebar/LanguagePickerRow.qml"_s, {{u"viewModel"_s, QVariant::fromValue(&row)}},
                   QSize(480, 520));
    clickCentre(harness.item(u"languageDropdown"_s));
    harness.settle();
    ASSERT_TRUE(row.dropdown()->isExpanded());
    // With nothing pinned there is no section to set apart, so the divider must be absent before
    // the click for its later appearance to mean anything.
    EXPECT_FALSE(anyShows(harness, u"languagePinnedDivider"_s));
    // Hovering German shows its outlined star.
    row.dropdown()->setRowHovered(2, true);
    harness.settle();
    QQuickItem* star = harness.shown(u"languagePinButton"_s);
    ASSERT_NE(star, nullptr);
    clickCentre(star);
    harness.settle();
    // Pins are stored as a JSON array of language codes. Only the clicked language is in it; the
    // selected one, English, is not pinned by being selected.
    EXPECT_EQ(settings.dataValue(u"pinnedLanguages"_s), QByteArray(R"(["de"])"));
    EXPECT_TRUE(anyShows(harness, u"languagePinnedDivider"_s));
    // Pinning is not picking: the list stays open, so that more languages can be pinned in a row.
    EXPECT_TRUE(row.dropdown()->isExpanded());
    harness.view.reset();
}
