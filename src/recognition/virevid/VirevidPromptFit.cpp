/*
 * Shortens a vocabulary prompt to the tokens a context has room for. The text is cleaned first,
 * then counted whole, and a bisection over the number of trailing terms runs when that count
 * exceeds the budget. Each count comes from the library's own tokeniser on the given context, so
 * the result holds for that context's model.
 */
#include "recognition/virevid/VirevidPromptFit.h"

#include "runtimes/virevid/VirevidRuntime.h"
#include "text/TextCharacters.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTermSeparator = u", "_s;

QString lastTermsJoined(const QStringList& terms, qsizetype count) {
    // With 5 terms and a count of 2, the copy starts at index 3 and runs to the end.
    return terms.mid(terms.size() - count).join(kTermSeparator);
}

} // namespace

QString VirevidPromptFit::cleanedPrompt(const QString& prompt) {
    QString cleaned = prompt;
    cleaned.replace(u'\n', u' ');
    cleaned.replace(u'\r', u' ');
    // One pass does not look again at what it has written: four spaces become two, and the second
    // pass makes them one.
    while (cleaned.contains(u"  "_s))
        cleaned.replace(u"  "_s, u" "_s);
    return trimmedWhitespace(cleaned).toString();
}

int VirevidPromptFit::tokenBudget(int textContext) {
    if (textContext < 2)
        return 0;
    // For 448 this is min(224, 16384) - 1 = 223; for 40000 the cap applies and gives 16383.
    return std::min(textContext / 2, kMaxTextContext) - 1;
}

int VirevidPromptFit::tokenCount(VirevidRuntime& runtime, VirevidCppContext* context, const QString& text) {
    if (text.isEmpty())
        return 0;
    const QByteArray utf8 = text.toUtf8();
    std::vector<VirevidToken> tokens(kTokenBufferSize);
    // A negative answer is the count a larger buffer would need.
    return std::abs(runtime.virevid_tokenize(context, utf8.constData(), tokens.data(), kTokenBufferSize));
}

VirevidVocabularyPromptFit VirevidPromptFit::promptFit(VirevidRuntime& runtime, VirevidCppContext* context,
                                                       const QString& prompt) {
    const QString cleaned = cleanedPrompt(prompt);
    const int budget = tokenBudget(runtime.virevid_n_text_ctx(context));
    if (cleaned.isEmpty())
        return {QString(), 0, 0, 0, budget};

    // The split needs the comma and the space: "a,b, c" gives the two terms "a,b" and "c".
    const QStringList terms = cleaned.split(kTermSeparator);
    const int total = static_cast<int>(terms.size());
    const int wholeCount = tokenCount(runtime, context, cleaned);
    if (wholeCount <= budget)
        return {cleaned, total, total, wholeCount, budget};

    if (total >= 2) {
        // The largest number of last terms within the budget, by bisection.
        int lo = 1;
        // The full list is already known to be over the budget, so the search stops one term short
        // of it.
        int hi = total - 1;
        int kept = 0;
        int keptCount = 0;
        int lastTermCount = -1;
        // Halving relies on a longer suffix not taking fewer tokens than a shorter one. `kept` is
        // the largest tested number that fitted.
        while (lo <= hi) {
            const int mid = lo + (hi - lo) / 2;
            const int count = tokenCount(runtime, context, lastTermsJoined(terms, mid));
            // When nothing fits, the search has to pass through 1: with 6 terms it tries 3, then
            // 1. The fallback below can therefore reuse this count without tokenising again.
            if (mid == 1)
                lastTermCount = count;
            if (count <= budget) {
                kept = mid;
                keptCount = count;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        if (kept >= 1)
            return {lastTermsJoined(terms, kept), kept, total, keptCount, budget};
        // The search ends on the last term alone when nothing fits.
        return {terms.last(), 1, total, lastTermCount, budget};
    }

    // One term over the budget goes whole; the library drops its excess
    // tokens from the front.
    return {cleaned, 1, total, wholeCount, budget};
}
