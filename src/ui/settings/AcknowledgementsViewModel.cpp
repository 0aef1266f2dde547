/*
 * Turns the process's notices and the licence documents into lists of maps that QML can read, and
 * opens their links. All three lists are filled in the constructor and never change, which is why
 * their properties are constant. The same address test decides which links are listed and which
 * may be opened.
 */
#include "ui/settings/AcknowledgementsViewModel.h"

#include "platform/desktop/DesktopOpener.h"
#include "ui/settings/AcknowledgementNotices.h"
#include "ui/settings/LicenseNotices.h"
#include "ui/settings/SettingsPageServices.h"
#include "ui/settings/SupportSettingsTexts.h"

#include <QUrl>
#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

namespace {

// An address the desktop could open: it parses strictly and names a scheme.
bool acknowledgementsLinkParses(const QString& url) {
    // Strict parsing rejects malformed addresses instead of repairing them. A bare word such as
    // "readme" is a valid relative address but has no scheme, so it is refused too.
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && !parsed.scheme().isEmpty();
}

} // namespace

// A notice whose links are all dropped keeps its place, with an empty list.
QVariantList AcknowledgementsViewModel::noticeList(const QList<Notice>& notices) {
    QVariantList list;
    list.reserve(notices.size());
    for (const Notice& notice : notices) {
        QVariantList links;
        for (const NoticeLink& link : notice.links) {
            if (acknowledgementsLinkParses(link.url))
                links.append(QVariantMap{{u"label"_s, link.label}, {u"url"_s, link.url}});
        }
        list.append(QVariantMap{{u"title"_s, notice.title}, {u"body"_s, notice.body}, {u"links"_s, links}});
    }
    return list;
}

// The leading :: is needed: without it the names would find this class's own getters, which return
// the lists still being built.
AcknowledgementsViewModel::AcknowledgementsViewModel(const SettingsPageServices& services, QObject* parent)
    : QObject(parent), m_desktop(services.desktop), m_modelNotices(noticeList(::modelNotices())),
      m_softwareNotices(noticeList(::softwareNotices())) {
    for (const LicenseDocument& document : services.licenseNotices.documents())
        m_licenseDocuments.append(
            QVariantMap{{u"id"_s, document.id}, {u"title"_s, document.title}, {u"text"_s, document.text}});
}

QString AcknowledgementsViewModel::title() const {
    return SupportSettingsTexts::kAcknowledgementsTitle.text();
}

QString AcknowledgementsViewModel::doneText() const {
    return SupportSettingsTexts::kDone.text();
}

QString AcknowledgementsViewModel::modelsHeading() const {
    return u"Speech and language models"_s;
}

QString AcknowledgementsViewModel::softwareHeading() const {
    return u"Open-source software"_s;
}

QString AcknowledgementsViewModel::licensesHeading() const {
    return u"License texts and notices"_s;
}

void AcknowledgementsViewModel::openLink(const QString& url) {
    // Tested again because QML can pass any string; one that fails is ignored.
    if (acknowledgementsLinkParses(url))
        m_desktop.openWebPage(QUrl(url, QUrl::StrictMode));
}
