#include "SettingsPageFixture.h"
#include "SettingsViewHarness.h"
#include "ui/settings/AcknowledgementsViewModel.h"
#include "ui/settings/FeedbackSettingsViewModel.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// A view of one of this group's QML files in an active window, driven by keys.
using SupportView = SettingsViewHarness;

const QStringList kFeedbackRows{u"settingsEmailRow"_s, u"supportExportRow"_s, u"supportShareRow"_s,
                                u"supportChatRow"_s, u"supportForumRow"_s};

struct FeedbackView : SupportView {
    FeedbackView() {
        section = std::make_unique<FeedbackSettingsViewModel>(page.services());
        loadUi(u"settings/FeedbackSupportSection.qml"_s, {{u"viewModel"_s, QVariant::fromValue(section.get())}},
               QSize(640, 420));
    }
    ~FeedbackView() { view.reset(); }

    SettingsPageFixture page;
    std::unique_ptr<FeedbackSettingsViewModel> section;
};

} // namespace

// Five rows, four dividers; Tab reaches each row in order with its ring in
// sight, and each row's name is its title.
TEST(FeedbackSupportView, tabWalksTheFiveRowsByTheirTitles) {
    FeedbackView v;
    EXPECT_EQ(v.items(u"dividerLine"_s).size(), 4);
    ASSERT_TRUE(v.activate());
    const QStringList names{u"Email Support"_s, u"Export Diagnostics"_s, u"Share Murmurscribe"_s, u"Discord"_s,
                            u"Reddit"_s};
    for (qsizetype i = 0; i < kFeedbackRows.size(); ++i) {
        SCOPED_TRACE(kFeedbackRows.at(i).toStdString());
        v.press(Qt::Key_Tab);
        EXPECT_EQ(v.focusedAmong(kFeedbackRows), kFeedbackRows.at(i));
        EXPECT_TRUE(v.focusRingShows());
        EXPECT_EQ(v.accessibleName(v.item(kFeedbackRows.at(i))), names.at(i));
    }
}

// Space on the export row starts the export; Space on the share row opens
// its menu, and Return there copies the link.
TEST(FeedbackSupportView, spaceExportsAndOpensTheShareMenu) {
    FeedbackView v;
    ASSERT_TRUE(v.activate());
    v.item(u"supportExportRow"_s)->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Space);
    EXPECT_EQ(v.page.support.diagnostics.asked, QStringList{u"Export"_s});
    ASSERT_EQ(v.page.dialogs.savePanelCount(), 1);
    v.page.dialogs.cancelSavePanel();

    v.item(u"supportShareRow"_s)->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Space);
    auto* menu = v.root()->findChild<QObject*>(u"supportShareMenu"_s);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->property("visible").toBool());
    EXPECT_EQ(menu->property("currentIndex").toInt(), 0);
    v.press(Qt::Key_Return);
    EXPECT_EQ(v.page.support.pasteboard.string(), u"https://www.example.com"_s);
    EXPECT_FALSE(menu->property("visible").toBool());
    EXPECT_EQ(v.focusedAmong(kFeedbackRows), u"supportShareRow"_s);
}

// Without diagnostics the export row stays in place, faded and out of the
// Tab order; the other four rows still work.
TEST(FeedbackSupportView, theExportRowIsDisabledWithoutDiagnostics) {
    SettingsPageFixture page;
    page.support.diagnostics.available = false;
    FeedbackSettingsViewModel section(page.services());
    SupportView v;
    v.loadUi(u"settings/FeedbackSupportSection.qml"_s, {{u"viewModel"_s, QVariant::fromValue(&section)}},
             QSize(640, 420));
    QQuickItem* row = v.item(u"supportExportRow"_s);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isVisible());
    EXPECT_FALSE(row->isEnabled());
    ASSERT_TRUE(v.activate());
    v.press(Qt::Key_Tab);
    v.press(Qt::Key_Tab);
    EXPECT_EQ(v.focusedAmong(kFeedbackRows), u"supportShareRow"_s);
    v.view.reset();
}

// A build that names none of the maker's addresses shows the export row
// alone, with no divider and no row that would lead nowhere.
TEST(FeedbackSupportView, aBuildWithoutAddressesShowsOnlyTheExport) {
    SettingsPageFixture page;
    page.support.supportEmail.clear();
    page.support.communityChatAddress.clear();
    page.support.communityForumAddress.clear();
    page.support.websiteAddress.clear();
    FeedbackSettingsViewModel section(page.services());
    SupportView v;
    v.loadUi(u"settings/FeedbackSupportSection.qml"_s, {{u"viewModel"_s, QVariant::fromValue(&section)}},
             QSize(640, 420));
    for (const QString& name : kFeedbackRows) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(v.shows(name), name == u"supportExportRow"_s);
    }
    const QList<QQuickItem*> dividers = v.items(u"dividerLine"_s);
    EXPECT_TRUE(std::none_of(dividers.cbegin(), dividers.cend(), [](QQuickItem* line) { return line->isVisible(); }));
    v.view.reset();
}

namespace {

struct AcknowledgementsPageView : SupportView {
    explicit AcknowledgementsPageView(int licenses = 2) {
        const QString folder = page.support.noticesRoot.file(u"ThirdPartyNotices"_s);
        QDir().mkpath(folder);
        QByteArray index = "[";
        for (int i = 0; i < licenses; ++i) {
            index += (i ? "," : "") + u"{\"id\": \"l%1\", \"title\": \"Licence %1\", \"filename\": \"l%1.txt\"}"_s
                                          .arg(i)
                                          .toUtf8();
            QFile file(folder + u"/l%1.txt"_s.arg(i));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(u"Text of licence %1\nsecond line\n"_s.arg(i).toUtf8());
        }
        index += "]";
        QFile indexFile(folder + u"/index.json"_s);
        EXPECT_TRUE(indexFile.open(QIODevice::WriteOnly));
        indexFile.write(index);
        indexFile.close();
        open();
    }
    ~AcknowledgementsPageView() { view.reset(); }
    // A new page, as each opening of the sheet makes.
    void open() {
        view.reset();
        acknowledgements = std::make_unique<AcknowledgementsViewModel>(page.services());
        loadUi(u"settings/AcknowledgementsView.qml"_s,
               {{u"viewModel"_s, QVariant::fromValue(acknowledgements.get())}});
        done = std::make_unique<QSignalSpy>(root(), SIGNAL(done()));
    }
    QList<QQuickItem*> licenseTexts() const {
        QList<QQuickItem*> open;
        for (QQuickItem* text : items(u"acknowledgementsLicenseText"_s)) {
            if (text->isVisible())
                open.append(text);
        }
        return open;
    }

    SettingsPageFixture page;
    std::unique_ptr<AcknowledgementsViewModel> acknowledgements;
    std::unique_ptr<QSignalSpy> done;
};

} // namespace

// Each card's first notice has no divider above it, every later one has one.
TEST(AcknowledgementsPage, showsEveryNoticeWithADividerBetweenRows) {
    AcknowledgementsPageView v;
    const qsizetype notices = v.acknowledgements->modelNotices().size() + v.acknowledgements->softwareNotices().size();
    EXPECT_EQ(v.items(u"acknowledgementsNotice"_s).size(), notices);
    qsizetype dividers = 0;
    for (QQuickItem* line : v.items(u"dividerLine"_s))
        dividers += line->parentItem()->isVisible() ? 1 : 0;
    EXPECT_EQ(dividers, notices - 2);
    EXPECT_EQ(v.items(u"acknowledgementsLicense"_s).size(), 2);
}

// Return anywhere on the page and the Done button both ask to close it.
TEST(AcknowledgementsPage, returnAndDoneClose) {
    AcknowledgementsPageView v;
    ASSERT_TRUE(v.activate());
    v.root()->forceActiveFocus();
    EXPECT_EQ(v.accessibleName(v.item(u"acknowledgementsDone"_s)), u"Done"_s);
    v.press(Qt::Key_Return);
    EXPECT_EQ(v.done->count(), 1);

    v.items(u"acknowledgementsLicenseToggle"_s).at(0)->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Return);
    EXPECT_EQ(v.done->count(), 2);

    QMetaObject::invokeMethod(v.item(u"acknowledgementsDone"_s), "clicked");
    EXPECT_EQ(v.done->count(), 3);
}

// Every licence starts collapsed; Space opens one with its whole text, and
// a page opened again starts collapsed without reading the folder again.
TEST(AcknowledgementsPage, spaceOpensALicenceAndANewPageStartsCollapsed) {
    AcknowledgementsPageView v;
    ASSERT_TRUE(v.activate());
    EXPECT_TRUE(v.licenseTexts().isEmpty());
    const QList<QQuickItem*> toggles = v.items(u"acknowledgementsLicenseToggle"_s);
    ASSERT_EQ(toggles.size(), 2);
    EXPECT_EQ(v.accessibleName(toggles.at(1)), u"Licence 1"_s);
    toggles.at(1)->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(v.focusRingShows());
    v.press(Qt::Key_Space);
    ASSERT_EQ(v.licenseTexts().size(), 1);
    EXPECT_EQ(v.licenseTexts().first()->property("text").toString(), u"Text of licence 1\nsecond line\n"_s);
    toggles.at(0)->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Space);
    EXPECT_EQ(v.licenseTexts().size(), 2);

    v.open();
    EXPECT_TRUE(v.licenseTexts().isEmpty());
    EXPECT_EQ(v.items(u"acknowledgementsLicense"_s).size(), 2);
    EXPECT_EQ(v.page.support.noticeLookups, 1);
}
