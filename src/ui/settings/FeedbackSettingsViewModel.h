#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class Clock;
class DesktopOpener;
class DialogService;
class FileOps;
class Pasteboard;
class SidebarFeedbackViewModel;
class SupportDiagnostics;
struct SettingsPageServices;

// The Feedback & Support section: the support e-mail row, the export of the
// privacy-safe diagnostics report to a text file, the share link to the
// maker's web site (a menu of Copy Link and Email Link, as the desktop has no
// share sheet) and the community links. GUI thread; the commands never throw.
class FeedbackSettingsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(SidebarFeedbackViewModel* emailRow READ emailRow CONSTANT)
    Q_PROPERTY(QString exportTitle READ exportTitle CONSTANT)
    Q_PROPERTY(QString exportDescription READ exportDescription CONSTANT)
    // Off while the build has no diagnostics to export.
    Q_PROPERTY(bool exportAvailable READ exportAvailable CONSTANT)
    Q_PROPERTY(QString exportUnavailableText READ exportUnavailableText CONSTANT)
    // After a saved export, the file it was saved as ("Saved as
    // Murmurscribe-Diagnostics-….txt"); empty before and after a failure.
    Q_PROPERTY(QString exportNotice READ exportNotice NOTIFY exportNoticeChanged)
    Q_PROPERTY(QString shareTitle READ shareTitle CONSTANT)
    Q_PROPERTY(QString shareUrl READ shareUrl CONSTANT)
    Q_PROPERTY(QString copyLinkText READ copyLinkText CONSTANT)
    Q_PROPERTY(QString emailLinkText READ emailLinkText CONSTANT)
    Q_PROPERTY(QString chatTitle READ chatTitle CONSTANT)
    Q_PROPERTY(QString chatSubtitle READ chatSubtitle CONSTANT)
    Q_PROPERTY(QString chatUrl READ chatUrl CONSTANT)
    Q_PROPERTY(QString forumTitle READ forumTitle CONSTANT)
    Q_PROPERTY(QString forumSubtitle READ forumSubtitle CONSTANT)
    Q_PROPERTY(QString forumUrl READ forumUrl CONSTANT)
public:
    static constexpr QStringView kExportEntryPoint = u"diagnostics-export";

    explicit FeedbackSettingsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);
    ~FeedbackSettingsViewModel() override;

    // The address the share link hands on: the web site's root, or its page
    // in the first preferred language the site has ("/pt-BR", "/zh-Hant").
    static QString websiteShareUrl(const QString& websiteAddress, const QStringList& preferredLanguages);
    // "Murmurscribe-Diagnostics-2026-03-09-1405.txt" for that local time.
    static QString diagnosticsFileName(const QDateTime& localTime);

    QString title() const;
    SidebarFeedbackViewModel* emailRow() const { return m_emailRow; }
    QString exportTitle() const;
    QString exportDescription() const;
    bool exportAvailable() const;
    QString exportUnavailableText() const;
    QString exportNotice() const { return m_exportNotice; }
    QString shareTitle() const;
    QString shareUrl() const { return m_shareUrl; }
    QString copyLinkText() const;
    QString emailLinkText() const;
    QString chatTitle() const;
    QString chatSubtitle() const;
    QString chatUrl() const { return m_chatUrl; }
    QString forumTitle() const;
    QString forumSubtitle() const;
    QString forumUrl() const { return m_forumUrl; }

    // Asks, offers a save panel, then writes the report there whole; a
    // failed write shows a warning and leaves no partial file.
    Q_INVOKABLE void exportDiagnostics();
    Q_INVOKABLE void copyShareLink();
    // A new e-mail in the user's mail program with the link as its text.
    Q_INVOKABLE void emailShareLink();

Q_SIGNALS:
    void exportNoticeChanged();

private:
    void chooseReportLocation();
    void writeReport(const QString& path);
    void setExportNotice(const QString& notice);

    SupportDiagnostics& m_diagnostics;
    DialogService& m_dialogs;
    Clock& m_clock;
    Pasteboard& m_pasteboard;
    DesktopOpener& m_desktop;
    QString m_exportNotice;
    FileOps& m_fileOps;
    SidebarFeedbackViewModel* m_emailRow;
    QString m_shareUrl;
    QString m_chatUrl;
    QString m_forumUrl;
};
