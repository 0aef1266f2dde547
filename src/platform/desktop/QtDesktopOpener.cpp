#include "platform/desktop/QtDesktopOpener.h"

#include "core/Log.h"

#include <QDesktopServices>
#include <QUrl>
#include <QtGlobal>

using namespace Qt::Literals::StringLiterals;

namespace {

// Qt warns with the address it could not hand on ("Unable to detect a web
// browser to launch '<url>'", "Launch failed (<command line>)", or the
// platform's "does not support ... for '<url>'"): a link of a chat reply,
// which may come from a transcript, or a file under the home folder, in the
// clear. Qt's messages from the opening thread are withheld while it opens,
// and a refusal is logged in a line of ours, with the scheme alone; other
// threads' messages pass on as before. The desktop is asked from the GUI
// thread only.
thread_local bool t_withholding = false;
QtMessageHandler g_passOn = nullptr;

void withholdOpenersMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!t_withholding && g_passOn)
        g_passOn(type, context, message);
}

bool openWithQtMessagesWithheld(const QUrl& url) {
    g_passOn = qInstallMessageHandler(&withholdOpenersMessages);
    t_withholding = true;
    const bool opened = QDesktopServices::openUrl(url);
    t_withholding = false;
    qInstallMessageHandler(g_passOn);
    if (!opened)
        logLine(u"DesktopOpener", u"the desktop opened nothing: scheme="_s + url.scheme());
    return opened;
}

} // namespace

bool QtDesktopOpener::openFile(const QString& absolutePath) {
    return openWithQtMessagesWithheld(QUrl::fromLocalFile(absolutePath));
}

bool QtDesktopOpener::openWebPage(const QUrl& url) {
    return openWithQtMessagesWithheld(url);
}
