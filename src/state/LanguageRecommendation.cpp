/*
 * Joins the two models' raw texts and the language code into one id, so changing any of those
 * spellings changes the id.
 */
#include "state/LanguageRecommendation.h"

using namespace Qt::Literals::StringLiterals;

QString LanguageRecommendation::id() const {
    static const QString prefix = u"1968365ccc348ccd2abbe6689d4f99b68989a2456f2e4130369f7e32ba77ec91"_s;
    return prefix + u':' + asrLanguageBenchmarkModelRawText(currentModel) + u':' +
           transcriptionLanguageCode(language) + u':' + asrLanguageBenchmarkModelRawText(recommendedModel);
}
