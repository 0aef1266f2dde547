/*
 * Feeds the status bypass log each kind of check result and compares the one line it writes.
 * Eligibility is looked at before the probe, so a successful probe does not turn an ineligible
 * case into a prepared one.
 */
#include "recognition/applespeech/AppleSpeechStatusBypass.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

using AppleSpeechStatusBypass::Check;

TEST(AppleSpeechStatusBypass, reportsEachOutcomeOfTheCheck) {
    const AppleSpeechInventoryFacts facts{false, true, 1, 3};
    struct Case {
        const char* name;
        std::optional<Check> check;
        QString outcome;
    };
    // Question marks stand in for whatever part of the probe error is absent, the code alone or
    // both parts. An absent check means that time ran out, and the limit passed to the call, 5,
    // appears in the line as 5.0s.
    const Case cases[] = {
        {"not eligible, probe ignored", Check{facts, false, AppleSpeechAnalyzerProbeResult{true}},
         u"bypass=not_eligible"_s},
        {"prepared", Check{facts, true, AppleSpeechAnalyzerProbeResult{true}}, u"bypass=prepared"_s},
        {"probe error", Check{facts, true, AppleSpeechAnalyzerProbeResult{false, u"SFSpeechErrorDomain"_s, 7}},
         u"bypass=failed analyzer_error=SFSpeechErrorDomain/7"_s},
        {"probe error without code", Check{facts, true, AppleSpeechAnalyzerProbeResult{false, u"D"_s, std::nullopt}},
         u"bypass=failed analyzer_error=D/?"_s},
        {"eligible without probe", Check{facts, true, std::nullopt}, u"bypass=failed analyzer_error=?/?"_s},
        {"no check in time", std::nullopt, u"bypass=failed analyzer_error=timeout_5.0s"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so the comparison sees that row's line alone.
        LogCapture log;
        AppleSpeechStatusBypass::logOutcome(c.check, 5);
        EXPECT_EQ(log.lines(), QStringList{u"[Apple Speech] status bypass: "_s + c.outcome});
    }
}
