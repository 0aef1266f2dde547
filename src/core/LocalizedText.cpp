#include "core/LocalizedText.h"

#include <QCoreApplication>

QString LocalizedText::text() const {
    const QString translated = QCoreApplication::translate(context, key, comment);
    // Without a translation Qt hands back the key itself.
    if (englishDefault && translated == QString::fromUtf8(key))
        return QString::fromUtf8(englishDefault);
    return translated;
}
