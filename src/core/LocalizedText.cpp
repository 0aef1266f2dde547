#include "core/LocalizedText.h"

#include <QCoreApplication>

#include <limits>

using namespace Qt::Literals::StringLiterals;

QString LocalizedText::text() const {
    const QString translated = QCoreApplication::translate(context, key, comment);
    // Without a translation Qt hands back the key itself.
    if (englishDefault && translated == QString::fromUtf8(key))
        return QString::fromUtf8(englishDefault);
    return translated;
}

QString LocalizedPluralText::text(qint64 count) const {
    // Qt's catalogues choose a plural form by an int; a larger count (only an
    // absurd duration has one) is read in English rather than in a form
    // chosen for another number.
    if (count >= std::numeric_limits<int>::min() && count <= std::numeric_limits<int>::max()) {
        const QString translated = QCoreApplication::translate(context, key, comment, static_cast<int>(count));
        // Without a translation Qt hands back the key, whose "%n" (it has
        // none) it would have filled in.
        if (translated != QString::fromUtf8(key))
            return translated;
    }
    const char* form = count == 1 ? englishOne : englishOther;
    return QString::fromUtf8(form).replace(u"%n"_s, QString::number(count));
}
