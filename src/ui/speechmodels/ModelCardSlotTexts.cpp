/*
 * Joins the non-empty parts in order: "Delete" and "Base" give "Delete, Base", while an empty
 * subject gives "Delete".
 */
#include "ui/speechmodels/ModelCardSlotTexts.h"

#include "ui/speechmodels/ModelCardTexts.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

QString modelCardSlotAccessibilityLabel(const QString& help, const QString& subject) {
    QStringList parts;
    for (const QString& part : {help, subject}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(u", "_s);
}

// Reuses the installed text, with no entry of its own.
QString ModelCardSlotTexts::inUseMark() const {
    return ModelCardTexts::kModelInstalled.text();
}
