/*
 * Turns the first interface language of the default QLocale into an ICU locale id.
 */
#include "text/CollationLocale.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <unicode/uloc.h>

using namespace Qt::Literals::StringLiterals;

std::string collationLocale() {
    const QString tag = QLocale().uiLanguages().value(0);
    if (tag.isEmpty() || tag == u"C"_s)
        return {};
    char id[ULOC_FULLNAME_CAPACITY] = {};
    int32_t parsed = 0;
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray latin1 = tag.toLatin1();
    uloc_forLanguageTag(latin1.constData(), id, sizeof id, &parsed, &status);
    // U_FAILURE does not cover warnings: an id that exactly fills the buffer has no terminator,
    // and building the string from it would read past the end.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return {};
    return id;
}
