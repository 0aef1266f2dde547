/*
 * Builds the help paragraph anew on each call, in the order search, green benchmark, manual
 * language.
 */
#include "ui/speechmodels/ModelPickerHelpTexts.h"

#include "ui/speechmodels/ModelCardTexts.h"

#include <QStringList>

QString modelPickerHelpText() {
    return QStringList{ModelCardTexts::kPickerHelpSearch.text(), ModelCardTexts::kPickerHelpGreenBenchmark.text(),
                       ModelCardTexts::kPickerHelpManualLanguage.text()}
        .join(u' ');
}
