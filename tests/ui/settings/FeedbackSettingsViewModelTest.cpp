#include "SettingsPageFixture.h"
#include "ui/settings/FeedbackSettingsViewModel.h"
#include "ui/settings/SupportSettingsTexts.h"
#include "ui/sidebar/SidebarFeedbackViewModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray supportReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// The share link names the site's page in the user's first language where
// the site has one, by language and region, language and script, or
// language alone; English is the bare root.
TEST(FeedbackSettings, sharesTheWebsitePageOfTheFirstPreferredLanguage) {
    const QString site = u"https://www.example.com"_s;
    const struct {
        QStringList languages;
        QString path;
    } cases[] = {
        {{u"zh-Hant-TW"_s}, u"/zh-Hant"_s}, {{u"zh-Hans-CN"_s}, u"/zh"_s}, {{u"pt-PT"_s}, u"/pt"_s},
        {{u"pt-BR"_s}, u"/pt-BR"_s},       {{u"de-CH"_s}, u"/de"_s},      {{u"es-419"_s}, u"/es"_s},
        {{u"fr_BE"_s}, u"/fr-BE"_s},       {{u"en-US"_s, u"de"_s}, u""_s}, {{}, u""_s},
        {{u"PT-br"_s}, u""_s},             {{u"-de--AT-"_s}, u"/de-AT"_s},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.languages.join(u',').toStdString());
        EXPECT_EQ(FeedbackSettingsViewModel::websiteShareUrl(site, row.languages), site + row.path);
        // A build without a site shares nothing, whatever the language.
        EXPECT_EQ(FeedbackSettingsViewModel::websiteShareUrl(QString(), row.languages), QString());
    }

    SettingsPageFixture page;
    page.support.preferredLanguages = {u"zh-Hant-TW"_s};
    const FeedbackSettingsViewModel section(page.services());
    EXPECT_EQ(section.shareUrl(), u"https://www.example.com/zh-Hant"_s);
}

// Copy Link and Email Link stand in for the share sheet the desktop lacks.
TEST(FeedbackSettings, copiesTheShareLinkOrPutsItIntoANewEmail) {
    SettingsPageFixture page;
    page.support.preferredLanguages = {u"fr_BE"_s};
    FeedbackSettingsViewModel section(page.services());

    section.copyShareLink();
    EXPECT_EQ(page.support.pasteboard.string(), u"https://www.example.com/fr-BE"_s);

    section.emailShareLink();
    ASSERT_EQ(page.support.desktop.openedPages.size(), 1);
    const QUrl mail = page.support.desktop.openedPages.first();
    EXPECT_EQ(mail.scheme(), u"mailto"_s);
    EXPECT_TRUE(mail.path().isEmpty());
    EXPECT_EQ(QUrlQuery(mail).queryItemValue(u"body"_s, QUrl::FullyDecoded), u"https://www.example.com/fr-BE"_s);
    EXPECT_FALSE(QUrlQuery(mail).hasQueryItem(u"subject"_s));
}

// The e-mail row is the settings' own, so the device information says it
// came from the settings.
TEST(FeedbackSettings, theEmailRowCopiesFromTheSettingsEntryPoint) {
    SettingsPageFixture page;
    FeedbackSettingsViewModel section(page.services());
    ASSERT_NE(section.emailRow(), nullptr);
    EXPECT_EQ(section.emailRow()->email(), u"support@example.com"_s);
    section.emailRow()->copyDeviceInfo();
    EXPECT_EQ(page.support.pasteboard.string(), u"context support_entry=settings-feedback"_s);
}

// The name carries the local date and minute of the injected clock.
TEST(FeedbackSettings, suggestsAFileNamedForTheLocalDateAndMinute) {
    EXPECT_EQ(FeedbackSettingsViewModel::diagnosticsFileName(QDateTime(QDate(2026, 3, 9), QTime(14, 5, 59))),
              u"Murmurscribe-Diagnostics-2026-03-09-1405.txt"_s);

    SettingsPageFixture page;
    FeedbackSettingsViewModel section(page.services());
    for (const QTime time : {QTime(14, 5, 1), QTime(14, 5, 58)}) {
        page.harness.clock.setNowSeconds(
            static_cast<double>(QDateTime(QDate(2026, 3, 9), time).toSecsSinceEpoch()));
        section.exportDiagnostics();
        EXPECT_EQ(page.dialogs.lastSavePanel().proposedFileName, u"Murmurscribe-Diagnostics-2026-03-09-1405.txt"_s);
        EXPECT_EQ(page.dialogs.lastSavePanel().fileNamePatterns, QStringList{u"*.txt"_s});
        page.dialogs.cancelSavePanel();
    }
    EXPECT_EQ(page.support.diagnostics.asked, (QStringList{u"Export"_s, u"Export"_s}));
}

// A cancel at either step writes nothing and shows nothing; without
// diagnostics the export does not even ask.
TEST(FeedbackSettings, aCancelledOrUnavailableExportWritesNothing) {
    SettingsPageFixture page;
    FeedbackSettingsViewModel section(page.services());
    page.support.diagnostics.confirms = false;
    section.exportDiagnostics();
    EXPECT_EQ(page.dialogs.savePanelCount(), 0);

    page.support.diagnostics.confirms = true;
    section.exportDiagnostics();
    ASSERT_EQ(page.dialogs.savePanelCount(), 1);
    page.dialogs.cancelSavePanel();
    EXPECT_EQ(page.dialogs.count(), 0);

    page.support.diagnostics.available = false;
    FeedbackSettingsViewModel unavailable(page.services());
    EXPECT_FALSE(unavailable.exportAvailable());
    unavailable.exportDiagnostics();
    EXPECT_EQ(page.support.diagnostics.asked.size(), 2);
    EXPECT_EQ(page.dialogs.savePanelCount(), 1);
}

// The chosen file holds exactly the report, as UTF-8, replacing what was
// there; no alert shows, and the row says the file's name.
TEST(FeedbackSettings, writesTheReportToTheChosenFile) {
    SettingsPageFixture page;
    FeedbackSettingsViewModel section(page.services());
    TempDir folder;
    const QString path = folder.file(u"Murmurscribe-Diagnostics.txt"_s);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older, longer export that must not survive in part");
    old.close();

    EXPECT_TRUE(section.exportNotice().isEmpty());
    QSignalSpy notice(&section, &FeedbackSettingsViewModel::exportNoticeChanged);
    section.exportDiagnostics();
    page.dialogs.saveTo(path);

    EXPECT_EQ(supportReadFile(path), QByteArray("report support_entry=diagnostics-export"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Murmurscribe-Diagnostics.txt"_s});
    EXPECT_EQ(page.dialogs.count(), 0);
    EXPECT_EQ(section.exportNotice(), u"Saved as Murmurscribe-Diagnostics.txt"_s);
    EXPECT_EQ(notice.count(), 1);
}

// A full disk warns with the reason, leaves the older file as it was and no
// temporary beside it; the user can export again.
TEST(FeedbackSettings, aFailedWriteWarnsAndLeavesNoPartialFile) {
    SettingsPageFixture page;
    FeedbackSettingsViewModel section(page.services());
    TempDir folder;
    const QString path = folder.file(u"report.txt"_s);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous");
    old.close();

    page.support.fileOps.failNext(FileOps::Op::write, ENOSPC);
    section.exportDiagnostics();
    page.dialogs.saveTo(path);

    ASSERT_EQ(page.dialogs.count(), 1);
    EXPECT_EQ(page.dialogs.last().style, AlertSpec::Style::warning);
    EXPECT_EQ(page.dialogs.last().title, SupportSettingsTexts::kExportFailed.text());
    EXPECT_TRUE(page.dialogs.last().message.contains(u"disk space"_s)) << page.dialogs.last().message.toStdString();
    EXPECT_EQ(page.dialogs.last().buttons.size(), 1);
    EXPECT_EQ(supportReadFile(path), QByteArray("previous"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"report.txt"_s});
    EXPECT_TRUE(section.exportNotice().isEmpty()) << "nothing was saved";

    section.exportDiagnostics();
    page.dialogs.saveTo(path);
    EXPECT_EQ(supportReadFile(path), QByteArray("report support_entry=diagnostics-export"));
    EXPECT_EQ(page.dialogs.count(), 1);
}

// The save panel answers later; a page closed meanwhile writes nothing.
TEST(FeedbackSettings, aPanelAnsweredAfterThePageClosedWritesNothing) {
    SettingsPageFixture page;
    TempDir folder;
    {
        FeedbackSettingsViewModel section(page.services());
        section.exportDiagnostics();
    }
    page.dialogs.saveTo(folder.file(u"late.txt"_s));
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(page.dialogs.count(), 0);
}

// A folder the user may not write to: the warning names the failure and
// gives the error's text; no file, whole or partial, is left there.
TEST(FeedbackSettings, aReadOnlyTargetWarnsAndLeavesNoFile) {
    SettingsPageFixture page;
    FeedbackSettingsViewModel section(page.services());
    TempDir folder;
    page.support.fileOps.failNext(FileOps::Op::open, EROFS);
    section.exportDiagnostics();
    page.dialogs.saveTo(folder.file(u"Murmurscribe-Diagnostics.txt"_s));

    ASSERT_EQ(page.dialogs.count(), 1);
    EXPECT_EQ(page.dialogs.last().style, AlertSpec::Style::warning);
    EXPECT_EQ(page.dialogs.last().title, SupportSettingsTexts::kExportFailed.text());
    EXPECT_FALSE(page.dialogs.last().message.isEmpty());
    EXPECT_TRUE(page.dialogs.last().message.contains(u"access was denied"_s)) << page.dialogs.last().message.toStdString();
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
}
