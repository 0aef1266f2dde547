/*
 * Walks one table of load phases and checks, for each, its raw text, the way back from that text,
 * the loading text and the optional guidance.
 */
#include "models/ModelLoadDiagnosticPhase.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Just the two optimization phases have a text and guidance of their own; the other four share the
// plain text and give nullopt.
TEST(ModelLoadDiagnosticPhaseTest, onlyThePreparationPhasesChangeTheTexts) {
    struct Case {
        ModelLoadDiagnosticPhase phase;
        QString raw;
        QString loading;
        std::optional<QString> guidance;
    };
    // Ends in three plain dots, while the optimization texts end in the single character U+2026.
    // The comparison is exact, so the two must not be mixed.
    const QString plain = u"Loading model..."_s;
    const Case cases[] = {
        {ModelLoadDiagnosticPhase::loading, u"loading"_s, plain, std::nullopt},
        {ModelLoadDiagnosticPhase::firstOptimization, u"firstOptimization"_s,
         u"Optimizing model for this computer\u2026"_s,
         u"The first preparation of a model can take several minutes."_s},
        {ModelLoadDiagnosticPhase::suspectedRepeatedOptimization, u"suspectedRepeatedOptimization"_s,
         u"This model is being prepared again\u2026"_s,
         u"This model loaded before. If this keeps happening, check free disk space or cleaner tools."_s},
        {ModelLoadDiagnosticPhase::timedOut, u"timedOut"_s, plain, std::nullopt},
        {ModelLoadDiagnosticPhase::failed, u"failed"_s, plain, std::nullopt},
        {ModelLoadDiagnosticPhase::ready, u"ready"_s, plain, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        EXPECT_EQ(modelLoadDiagnosticPhaseRawText(c.phase), c.raw);
        EXPECT_EQ(modelLoadDiagnosticPhaseFromRaw(c.raw), c.phase);
        EXPECT_EQ(modelLoadDiagnosticPhaseLoadingText(c.phase), c.loading);
        EXPECT_EQ(modelLoadDiagnosticPhaseGuidanceText(c.phase), c.guidance);
    }
    // Raw texts are matched with their case, so "Loading" is not "loading". Unknown and empty text
    // give nullopt instead of a default phase.
    EXPECT_EQ(modelLoadDiagnosticPhaseFromRaw(u"Loading"), std::nullopt);
    EXPECT_EQ(modelLoadDiagnosticPhaseFromRaw(u""), std::nullopt);
}

} // namespace
