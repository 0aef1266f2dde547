/*
 * Hands a clicked link to the desktop only after opens() has accepted its scheme and shape; a link
 * turned down at either step ends in a log line and nothing else.
 */
#include "ui/aichat/MarkdownLinkOpener.h"

#include "core/Log.h"
#include "platform/desktop/DesktopOpener.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

MarkdownLinkOpener::MarkdownLinkOpener(DesktopOpener& desktop, QObject* parent)
    : QObject(parent), m_desktop(desktop) {}

bool MarkdownLinkOpener::opens(const QString& link) {
    const QUrl url(link, QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme();
    // A mailto link has no host; its recipient lies in the path.
    if (scheme == u"mailto"_s)
        return !url.path().isEmpty();
    return (scheme == u"https"_s || scheme == u"http"_s) && !url.host().isEmpty();
}

void MarkdownLinkOpener::open(const QString& link) {
    if (!opens(link)) {
        // Only the scheme is logged, so the address from the reply's text stays out of the log.
        logLine(u"SimpleMarkdownText"_s, u"link not opened: scheme="_s + QUrl(link).scheme());
        return;
    }
    if (!m_desktop.openWebPage(QUrl(link, QUrl::TolerantMode)))
        logLine(u"SimpleMarkdownText"_s, u"the desktop refused a link"_s);
}
