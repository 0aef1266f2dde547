/*
 * Names an import's origin for the log, and answers an import request with one log line instead of
 * importing.
 */
#include "import/ExternalImports.h"

#include "core/Log.h"

using namespace Qt::Literals::StringLiterals;

QStringView externalImportEntryRawText(ExternalImportEntry entry) {
    switch (entry) {
    case ExternalImportEntry::finder: return u"finder";
    case ExternalImportEntry::dock: return u"dock";
    case ExternalImportEntry::api: return u"api";
    }
    // Reached only by a value outside the enumerators.
    return u"finder";
}

void NullExternalImports::importFiles(const QList<QUrl>& urls, ExternalImportEntry entry) {
    logLine(u"Import", u"import skipped reason=import_unavailable count=%1 entry=%2"_s.arg(urls.size()).arg(externalImportEntryRawText(entry)));
}
