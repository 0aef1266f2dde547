/*
 * Looks up the default mappings on every call, with one language code for marks and tidying.
 */
#include "text/SpokenPunctuationApplier.h"

#include "text/SpokenPunctuation.h"

QString LocalizedSpokenPunctuationApplier::apply(const QString& text, const QString& languageCode) const {
    return SpokenPunctuation::apply(text, SpokenPunctuation::defaultMappings(languageCode), languageCode);
}
