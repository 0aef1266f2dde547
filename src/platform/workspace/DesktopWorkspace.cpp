/*
 * Passes the folder on as a file URL; a refusal is only logged, with the path redacted, and not
 * reported to the caller.
 */
#include "platform/workspace/DesktopWorkspace.h"

#include "core/Log.h"
#include "core/Redaction.h"

#include <QDesktopServices>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

void DesktopWorkspace::openFolder(const QString& path) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        logLine(u"Workspace", u"no file manager opened folder="_s + redactedPath(path));
}
