/*
 * Serves the feedback section: it exports a diagnostics report, shares the web site's address and
 * supplies the support texts. An export runs as a chain of callbacks, from the confirmation
 * through the save panel to writeReport(), and ends in a notice or an alert. The share address is
 * chosen once, at construction, from the user's first preferred language, and both copying and
 * mailing use it.
 */
#include "ui/settings/FeedbackSettingsViewModel.h"

#include "core/Clock.h"
#include "core/DurableFile.h"
#include "core/Error.h"
#include "core/Log.h"
#include "platform/clipboard/Pasteboard.h"
#include "platform/desktop/DesktopOpener.h"
#include "platform/dialogs/DialogService.h"
#include "ui/settings/SettingsPageServices.h"
#include "ui/settings/SupportSettingsTexts.h"
#include "ui/sidebar/FooterTexts.h"
#include "ui/sidebar/SidebarFeedbackViewModel.h"
#include "ui/sidebar/SupportDiagnostics.h"

#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The language pages the maker's web site has; English is the root.
const QSet<QString>& feedbackWebsiteLanguagePaths() {
    // The lookup is case-sensitive, so entries keep the usual tag spelling: "pt-BR" is found,
    // "pt-br" is not.
    static const QSet<QString> paths{
        u"ar"_s, u"bn"_s, u"ca"_s, u"cs"_s, u"de"_s, u"de-AT"_s, u"es"_s, u"es-MX"_s, u"fr"_s, u"fr-BE"_s, u"hi"_s,
        u"hr"_s, u"hu"_s, u"id"_s, u"it"_s, u"ja"_s, u"ko"_s, u"ms"_s, u"nl"_s, u"pl"_s, u"pt"_s, u"pt-BR"_s,
        u"ru"_s, u"sk"_s, u"sv"_s, u"th"_s, u"tr"_s, u"uk"_s, u"vi"_s, u"zh"_s, u"zh-Hant"_s};
    return paths;
}

} // namespace

// The language source may be unset; an empty list then stands in for it and websiteShareUrl()
// returns the plain address. A later change of language does not alter this object's address.
FeedbackSettingsViewModel::FeedbackSettingsViewModel(const SettingsPageServices& services, QObject* parent)
    : QObject(parent), m_diagnostics(services.diagnostics), m_dialogs(services.dialogs), m_clock(services.clock),
      m_pasteboard(services.pasteboard), m_desktop(services.desktop), m_fileOps(services.fileOps),
      m_emailRow(new SidebarFeedbackViewModel(
          SidebarFeedbackViewModel::Services{
              .pasteboard = services.pasteboard,
              .diagnostics = services.diagnostics,
              .timers = services.timers,
              .email = services.supportEmail,
              .deviceInfoEntryPoint = SidebarFeedbackViewModel::kSettingsDeviceInfoEntryPoint.toString(),
          },
          this)),
      m_shareUrl(websiteShareUrl(services.websiteAddress,
                                 services.preferredLanguages ? services.preferredLanguages() : QStringList())),
      m_chatUrl(services.communityChatAddress), m_forumUrl(services.communityForumAddress) {}

FeedbackSettingsViewModel::~FeedbackSettingsViewModel() = default;

// Only the first language counts: with "en-US" before "fr" the result is the plain address. The
// most specific page wins, tried as language with second part, language with third part, then
// language alone. "de-CH" has no page of its own and ends at "de".
QString FeedbackSettingsViewModel::websiteShareUrl(const QString& websiteAddress,
                                                   const QStringList& preferredLanguages) {
    // Without a site there is nothing to share, in any language.
    if (preferredLanguages.isEmpty() || websiteAddress.isEmpty())
        return websiteAddress;
    QString first = preferredLanguages.first();
    // Both separators are accepted, so "zh_Hant_TW" becomes "zh-Hant-TW" and matches "zh-Hant" at
    // the first try.
    first.replace(u'_', u'-');
    const QStringList pieces = first.split(u'-', Qt::SkipEmptyParts);
    const QSet<QString>& paths = feedbackWebsiteLanguagePaths();
    const auto under = [&](const QString& path) { return websiteAddress + u'/' + path; };
    if (pieces.size() >= 2) {
        const QString withSecond = pieces.at(0) + u'-' + pieces.at(1);
        if (paths.contains(withSecond))
            return under(withSecond);
        if (pieces.size() >= 3) {
            // Skips a script in the middle: "pt-Latn-BR" fails as "pt-Latn" and is then found as
            // "pt-BR".
            const QString withThird = pieces.at(0) + u'-' + pieces.at(2);
            if (paths.contains(withThird))
                return under(withThird);
        }
    }
    // An empty language string leaves no pieces, so the list is tested before its first element is
    // read.
    if (!pieces.isEmpty() && paths.contains(pieces.at(0)))
        return under(pieces.at(0));
    return websiteAddress;
}

QString FeedbackSettingsViewModel::diagnosticsFileName(const QDateTime& localTime) {
    // The time has no colon, which Windows forbids in file names. At 14:07 the name ends in
    // "-1407.txt"; two exports in the same minute are proposed the same name.
    return u"Murmurscribe-Diagnostics-"_s + localTime.toString(u"yyyy-MM-dd-HHmm"_s) + u".txt"_s;
}

QString FeedbackSettingsViewModel::title() const {
    return SupportSettingsTexts::kSectionTitle.text();
}

QString FeedbackSettingsViewModel::exportTitle() const {
    return SupportSettingsTexts::kExportTitle.text();
}

QString FeedbackSettingsViewModel::exportDescription() const {
    return SupportSettingsTexts::kExportDescription.text();
}

bool FeedbackSettingsViewModel::exportAvailable() const {
    return m_diagnostics.isAvailable();
}

QString FeedbackSettingsViewModel::exportUnavailableText() const {
    return FooterTexts::kDiagnosticsUnavailable.text();
}

QString FeedbackSettingsViewModel::shareTitle() const {
    return SupportSettingsTexts::kShare.text();
}

QString FeedbackSettingsViewModel::copyLinkText() const {
    return SupportSettingsTexts::kCopyLink.text();
}

QString FeedbackSettingsViewModel::emailLinkText() const {
    return SupportSettingsTexts::kEmailLink.text();
}

QString FeedbackSettingsViewModel::chatTitle() const {
    return u"Discord"_s;
}

QString FeedbackSettingsViewModel::chatSubtitle() const {
    return SupportSettingsTexts::kChatSubtitle.text();
}

QString FeedbackSettingsViewModel::forumTitle() const {
    return u"Reddit"_s;
}

QString FeedbackSettingsViewModel::forumSubtitle() const {
    return u"r/Murmurscribe"_s;
}

void FeedbackSettingsViewModel::exportDiagnostics() {
    if (!exportAvailable())
        return;
    // The alert and the panel answer later; the page may be gone by then.
    m_diagnostics.confirmDiagnosticsExport(SupportSettingsTexts::kExportConfirm.text(),
                                           [self = QPointer(this)](bool confirmed) {
                                               // The QPointer turns null when the view model is
                                               // destroyed, so a late answer does nothing.
                                               if (self && confirmed)
                                                   self->chooseReportLocation();
                                           });
}

void FeedbackSettingsViewModel::chooseReportLocation() {
    // The clock's seconds are taken as time since the epoch. Rounding keeps a product such as
    // 1999.9999 from losing a millisecond, and local time makes the name match the user's clock.
    const auto now = QDateTime::fromMSecsSinceEpoch(std::llround(m_clock.nowSeconds() * 1000.0)).toLocalTime();
    SavePanelSpec panel;
    panel.proposedFileName = diagnosticsFileName(now);
    panel.fileNamePatterns = {u"*.txt"_s};
    m_dialogs.chooseSaveLocation(panel, [self = QPointer(this)](std::optional<QString> path) {
        // A cancelled panel gives no path or an empty one; nothing is written then, and an earlier
        // notice stays.
        if (self && path && !path->isEmpty())
            self->writeReport(*path);
    });
}

// Building and writing share one try block, so a failure in either is logged, clears the notice
// and raises an alert. The alert gets an empty callback, as nothing depends on its answer.
void FeedbackSettingsViewModel::writeReport(const QString& path) {
    const auto alert = [this](const QString& message) {
        m_dialogs.showAlert(
            AlertSpec{
                .title = SupportSettingsTexts::kExportFailed.text(),
                .message = message,
                .buttons = {SupportSettingsTexts::kOk.text()},
                .style = AlertSpec::Style::warning,
            },
            {});
    };
    // Runs from the save panel's answer: nothing may leave it for the event loop.
    try {
        const QString report = m_diagnostics.buildPrivacySafeDiagnosticsReport(kExportEntryPoint.toString());
        writeDocumentDurably(path, report.toUtf8(), m_fileOps);
        // Reached only when the write has returned without throwing; the notice names the file
        // without its folder.
        setExportNotice(SupportSettingsTexts::kExportSaved.text().arg(QFileInfo(path).fileName()));
    } catch (const Error& failure) {
        logLine(u"Diagnostics", u"Export failed: "_s + failure.logDetail());
        // Removes the notice of an earlier successful export, which would otherwise stand beside
        // this failure.
        setExportNotice({});
        alert(failure.userText());
    } catch (const std::exception& failure) {
        // The exception's own text goes only to the log; the user sees the general failure text.
        // An Error brings a text meant for the user, which is shown instead.
        logLine(u"Diagnostics", u"Export failed: "_s + QString::fromUtf8(failure.what()));
        setExportNotice({});
        alert(SupportSettingsTexts::kExportFailed.text());
    }
}

void FeedbackSettingsViewModel::setExportNotice(const QString& notice) {
    // Saving again under the same name gives the same text, so no second signal is sent.
    if (notice == m_exportNotice)
        return;
    m_exportNotice = notice;
    Q_EMIT exportNoticeChanged();
}

void FeedbackSettingsViewModel::copyShareLink() {
    m_pasteboard.clearContents();
    m_pasteboard.setString(m_shareUrl);
}

void FeedbackSettingsViewModel::emailShareLink() {
    QUrlQuery query;
    query.addQueryItem(u"body"_s, m_shareUrl);
    // No recipient is set, so the user picks one in the mail program; the query carries the share
    // address as the message body.
    QUrl mail(u"mailto:"_s);
    mail.setQuery(query);
    m_desktop.openWebPage(mail);
}
