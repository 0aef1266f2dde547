/*
 * Pins how a vocabulary prompt is cut to the token budget of the speech model. The prompt is
 * cleaned and counted whole; if it is too long, a bisection over its ", "-separated terms finds
 * the longest run at the end that fits. A scripted runtime stands in for the tokeniser and records
 * its calls, so the tests check the cost as well as the result. The probe tests reach the same fit
 * through an asynchronous fitter, which the probe joins terms for and holds weakly.
 */
#include "recognition/virevid/VirevidPromptFit.h"

#include "fakes/runtimes/FakeVirevidRuntime.h"
#include "recognition/virevid/VirevidVocabularyPromptFitter.h"
#include "recognition/virevid/VirevidVocabularyPromptProbe.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// "aNN bNN cNN": three tokens under the fake's word-piece rule.
QStringList threeTokenTerms(int count) {
    // The number fills each %1, so term 0 is "a0 b0 c0". Joined by ", ", each comma costs a token
    // as well, so K terms take 4K - 1: two terms are 7 tokens.
    QStringList terms;
    for (int i = 0; i < count; ++i)
        terms.append(u"a%1 b%1 c%1"_s.arg(i));
    return terms;
}

// The halving steps needed to search that many terms, rounded up: 7 for 100 terms and 6 for 37.
int bisectionBound(int terms) {
    return static_cast<int>(std::ceil(std::log2(static_cast<double>(terms))));
}

// The engine object's part the probe uses: the fit over the scripted runtime.
class ScriptedPromptFitter final : public VirevidVocabularyPromptFitter {
public:
    // Only a reference is kept, so the runtime must outlive the fitter; the tests declare it
    // first.
    explicit ScriptedPromptFitter(FakeVirevidRuntime& runtime) : m_runtime(runtime) {}
    QCoro::Task<VirevidVocabularyPromptFit> promptFit(QString prompt) override {
        // Recorded before the failure check, so a test can see that the probe got as far as
        // asking.
        prompts.append(prompt);
        // The co_return below makes this a coroutine, so the exception is kept in the task and
        // reaches whoever awaits it, not the plain call.
        if (fail)
            throw std::runtime_error("engine went away");
        co_return VirevidPromptFit::promptFit(m_runtime, m_runtime.modelContext(), prompt);
    }
    QStringList prompts;
    bool fail = false;

private:
    FakeVirevidRuntime& m_runtime;
};

} // namespace

TEST(VirevidPromptFit, theScriptedTokeniserCountsWordPiecesAndAsksForALargerBuffer) {
    FakeVirevidRuntime runtime;
    std::vector<VirevidToken> tokens(8);
    // The counts in these tests agree with one token for each started group of four letters and
    // one for a comma: "alpha" 2, "," 1, "beta" 1.
    EXPECT_EQ(runtime.virevid_tokenize(runtime.modelContext(), "alpha, beta", tokens.data(), 8), 4);
    // When the buffer is too small the answer is the needed count negated, so the caller still
    // learns the true size.
    EXPECT_EQ(runtime.virevid_tokenize(runtime.modelContext(), "alpha, beta", tokens.data(), 3), -4);
}

TEST(VirevidPromptFit, cleansLineBreaksAndRunsOfSpaces) {
    const std::vector<std::pair<QString, QString>> cases {
        {u"alpha,\nbeta"_s, u"alpha, beta"_s},
        {u"  one\r\ntwo   three \n"_s, u"one two three"_s},
        {u"a\n\n\n\n b"_s, u"a b"_s},
        {u" \n \r\n\t "_s, QString()},
    };
    for (const auto& [input, cleaned] : cases)
        EXPECT_EQ(VirevidPromptFit::cleanedPrompt(input), cleaned) << input.toStdString();

    FakeVirevidRuntime runtime;
    const VirevidVocabularyPromptFit fit = VirevidPromptFit::promptFit(runtime, runtime.modelContext(), u"alpha,\nbeta"_s);
    // The fields are the prompt, kept terms, total terms, token count and budget.
    EXPECT_EQ(fit, (VirevidVocabularyPromptFit {u"alpha, beta"_s, 2, 2, 4, 223}));
    EXPECT_EQ(runtime.tokenizedTexts(), QStringList {u"alpha, beta"_s});
}

TEST(VirevidPromptFit, theBudgetIsHalfTheTextContextLessOne) {
    // 448 / 2 - 1 is 223. Small and negative contexts stop at 0 instead of going below it, and
    // large ones stop at 16,383: 100,000 would otherwise give 49,999.
    const std::vector<std::pair<int, int>> cases {{448, 223}, {0, 0}, {1, 0}, {-5, 0}, {2, 0},
                                                  {4, 1},     {32'766, 16'382}, {32'768, 16'383}, {100'000, 16'383}};
    for (const auto& [context, budget] : cases)
        EXPECT_EQ(VirevidPromptFit::tokenBudget(context), budget) << context;
}

TEST(VirevidPromptFit, aBlankPromptGivesNoneWithoutTokenising) {
    FakeVirevidRuntime runtime;
    // The budget is still reported although there is nothing to count.
    const VirevidVocabularyPromptFit fit = VirevidPromptFit::promptFit(runtime, runtime.modelContext(), u"   \n  \r "_s);
    EXPECT_EQ(fit, (VirevidVocabularyPromptFit {QString(), 0, 0, 0, 223}));
    EXPECT_EQ(runtime.tokenizeCalls(), 0);
}

TEST(VirevidPromptFit, keepsTheLargestSuffixOfTermsWithinTheBudget) {
    FakeVirevidRuntime runtime;
    const QStringList terms = threeTokenTerms(100);
    // Terms are dropped from the front, so the later ones win: the first 44 go, and a 57th kept
    // term would raise the cost to 227.
    const VirevidVocabularyPromptFit fit =
        VirevidPromptFit::promptFit(runtime, runtime.modelContext(), terms.join(u", "_s));
    // K terms cost 3K tokens and K - 1 commas: 56 terms are 223 tokens.
    EXPECT_EQ(fit, (VirevidVocabularyPromptFit {terms.mid(44).join(u", "_s), 56, 100, 223, 223}));
    EXPECT_EQ(FakeVirevidRuntime::wordPieceCount(fit.prompt), fit.tokenCount);

    // The whole prompt once, then about log2 of the term count candidates,
    // each into its own full buffer.
    const QStringList asked = runtime.tokenizedTexts();
    // Fatal, because first() below must not be called on an empty list.
    ASSERT_GE(asked.size(), 2);
    EXPECT_EQ(asked.first(), terms.join(u", "_s));
    EXPECT_LE(asked.size(), 1 + bisectionBound(100));
    // Asking with the full buffer at once avoids a second call for the same text.
    for (const int size : runtime.tokenBufferSizes())
        EXPECT_EQ(size, VirevidPromptFit::kTokenBufferSize);
    EXPECT_EQ(runtime.foreignContextCalls(), 0);
}

TEST(VirevidPromptFit, theSuffixIsTheLargestOneThatFitsForEveryBudget) {
    const QStringList terms = threeTokenTerms(37);
    const QString prompt = terms.join(u", "_s);
    // Contexts 2 to 300 give budgets 0 to 149. All 37 terms cost 147 tokens, so the sweep runs
    // from less than one term to more than the whole list.
    for (int context = 2; context <= 2 * 4 * 37 + 4; context += 2) {
        SCOPED_TRACE(context);
        // A fresh runtime for each context starts the call count at zero.
        FakeVirevidRuntime runtime;
        runtime.textContextTokens = context;
        const VirevidVocabularyPromptFit fit = VirevidPromptFit::promptFit(runtime, runtime.modelContext(), prompt);
        const int budget = context / 2 - 1;
        // The largest K with 4K - 1 within the budget, at least the last term.
        const int expectedKept = std::clamp((budget + 1) / 4, 1, 37);
        EXPECT_EQ(fit.keptTermCount, expectedKept);
        EXPECT_EQ(fit.totalTermCount, 37);
        EXPECT_EQ(fit.prompt, terms.mid(37 - expectedKept).join(u", "_s));
        EXPECT_EQ(fit.tokenCount, 4 * expectedKept - 1);
        EXPECT_EQ(fit.tokenBudget, budget);
        EXPECT_LE(runtime.tokenizeCalls(), 1 + bisectionBound(37));
    }
}

TEST(VirevidPromptFit, termsWithoutTheSpacedSeparatorStayOneTermPassedWhole) {
    FakeVirevidRuntime runtime;
    runtime.textContextTokens = 20;
    QStringList pieces;
    for (int i = 0; i < 30; ++i)
        pieces.append(u"w%1"_s.arg(i));
    const QString prompt = pieces.join(u","_s);
    // Thirty words and 29 commas make 59 tokens against a budget of 9. A single term is never cut,
    // and with no shorter suffix to try, one call is enough.
    const VirevidVocabularyPromptFit fit = VirevidPromptFit::promptFit(runtime, runtime.modelContext(), prompt);
    EXPECT_EQ(fit, (VirevidVocabularyPromptFit {prompt, 1, 1, 59, 9}));
    EXPECT_EQ(runtime.tokenizeCalls(), 1);
}

TEST(VirevidPromptFit, whenNoSuffixFitsTheLastTermGoesAloneWithItsOwnCount) {
    FakeVirevidRuntime runtime;
    runtime.textContextTokens = 8; // budget 3
    // The last term costs 5 tokens, over the budget of 3, and is sent all the same; the reported
    // count is its own, not that of the whole prompt.
    const VirevidVocabularyPromptFit fit = VirevidPromptFit::promptFit(
        runtime, runtime.modelContext(), u"alpha beta gamma, delta epsilon zeta"_s);
    EXPECT_EQ(fit, (VirevidVocabularyPromptFit {u"delta epsilon zeta"_s, 1, 2, 5, 3}));

    // A context below 2 tokens leaves no budget: the last term alone.
    FakeVirevidRuntime tiny;
    tiny.textContextTokens = 1;
    EXPECT_EQ(VirevidPromptFit::promptFit(tiny, tiny.modelContext(), u"a, b, c"_s),
              (VirevidVocabularyPromptFit {u"c"_s, 1, 3, 1, 0}));
}

TEST(VirevidPromptFit, countsTextsLongerThanTheTokenBuffer) {
    FakeVirevidRuntime runtime;
    QStringList words;
    for (int i = 0; i < 5'000; ++i)
        words.append(u"ab"_s);
    const QString text = words.join(u' ');
    EXPECT_EQ(VirevidPromptFit::tokenCount(runtime, runtime.modelContext(), text), 5'000);
    EXPECT_EQ(VirevidPromptFit::tokenCount(runtime, runtime.modelContext(), QString()), 0);
    // One call for both counts: the empty text is answered without the tokeniser.
    EXPECT_EQ(runtime.tokenizeCalls(), 1);

    // A vocabulary joined into more than 4,096 tokens gets its true count.
    runtime.textContextTokens = 100'000;
    const VirevidVocabularyPromptFit fit = VirevidPromptFit::promptFit(runtime, runtime.modelContext(), text);
    EXPECT_EQ(fit, (VirevidVocabularyPromptFit {text, 1, 1, 5'000, 16'383}));
}

TEST(VirevidVocabularyPromptProbe, givesNoneWithoutAContextOrTerms) {
    FakeVirevidRuntime runtime;
    VirevidVocabularyPromptProbe probe;
    EXPECT_EQ(runTask(probe.fit({u"alpha"_s})), std::nullopt);

    auto fitter = std::make_shared<ScriptedPromptFitter>(runtime);
    probe.setContext(fitter);
    EXPECT_EQ(runTask(probe.fit({})), std::nullopt);
    // The fitter records a prompt before anything else, so an empty list shows that the probe
    // stopped before asking it.
    EXPECT_TRUE(fitter->prompts.isEmpty());

    // The probe holds the engine object weakly: once it is gone, none.
    const std::weak_ptr<ScriptedPromptFitter> watched = fitter;
    fitter.reset();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(runTask(probe.fit({u"alpha"_s})), std::nullopt);
}

TEST(VirevidVocabularyPromptProbe, fitsTheJoinedTermsOnTheContext) {
    FakeVirevidRuntime runtime;
    runtime.textContextTokens = 8; // budget 3
    VirevidVocabularyPromptProbe probe;
    auto fitter = std::make_shared<ScriptedPromptFitter>(runtime);
    probe.setContext(fitter);
    // The whole list costs 2 + 1 + 1 + 1 + 1 = 6 tokens, so "alpha" is dropped and "be, ta" fits
    // at exactly 3.
    const std::optional<VirevidVocabularyPromptFit> fit = runTask(probe.fit({u"alpha"_s, u"be"_s, u"ta"_s}));
    EXPECT_EQ(fitter->prompts, QStringList {u"alpha, be, ta"_s});
    EXPECT_EQ(fit, (VirevidVocabularyPromptFit {u"be, ta"_s, 2, 3, 3, 3}));
}

TEST(VirevidVocabularyPromptProbe, aFailingFitGivesNone) {
    FakeVirevidRuntime runtime;
    VirevidVocabularyPromptProbe probe;
    auto fitter = std::make_shared<ScriptedPromptFitter>(runtime);
    fitter->fail = true;
    probe.setContext(fitter);
    // Must be in place before the fit runs, or its log lines would be missed.
    LogCapture log;
    // The fitter's exception ends in the probe and becomes an empty result, so callers need no
    // handler for it.
    EXPECT_EQ(runTask(probe.fit({u"secret term"_s})), std::nullopt);
    // Vocabulary terms are the user's own words and must stay out of the log, even on failure.
    EXPECT_FALSE(log.lines().join(u'\n').contains(u"secret term"_s));
}

TEST(VirevidVocabularyPromptProbe, announcesOnlyARealGenerationChange) {
    VirevidVocabularyPromptProbe probe;
    // Connected before the first change, since a spy does not see earlier signals.
    QSignalSpy changed(&probe, &VirevidVocabularyPromptProbe::contextGenerationChanged);
    EXPECT_EQ(probe.contextGeneration(), 0);
    probe.setContextGeneration(1);
    // Setting the same value again must not signal, so the count stays at one.
    probe.setContextGeneration(1);
    EXPECT_EQ(probe.contextGeneration(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(&VirevidVocabularyPromptProbe::shared(), &VirevidVocabularyPromptProbe::shared());
}
