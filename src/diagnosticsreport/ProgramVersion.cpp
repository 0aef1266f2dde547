/*
 * Hands back the stored text, or the caller's word when that text is empty.
 */
#include "diagnosticsreport/ProgramVersion.h"

QString ProgramVersion::versionOr(QStringView missing) const {
    return version.isEmpty() ? missing.toString() : version;
}

QString ProgramVersion::buildOr(QStringView missing) const {
    return build.isEmpty() ? missing.toString() : build;
}
