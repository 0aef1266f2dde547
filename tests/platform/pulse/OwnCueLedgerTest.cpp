// The ledger of the program's own cues, as the cue players write it.

#include "platform/pulse/OwnCueLedger.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

std::shared_ptr<const std::vector<float>> halfSecond() {
    return std::make_shared<const std::vector<float>>(std::vector<float>(OwnCueLedger::kRate / 2, 0.1f));
}

} // namespace

// A play sounds whole unless it was cut; cut, it sounds up to the cut and
// what the sink had taken of it by then, never longer than the cue.
TEST(OwnCueLedger, aPlaySoundsUpToItsCutAndWhatTheSinkHadOfIt) {
    struct Case {
        const char* name;
        // Against the play's start at 10 s.
        double earliest, latest, cutAt;
        double seconds;
    };
    const double notYet = OwnCueLedger::kNotYet;
    const Case cases[] = {
        {"plays whole", 0.01, 0.03, notYet, 0.5},
        {"cut halfway", 0.01, 0.03, 0.21, 0.22},
        {"cut before its mix", 0.05, 0.08, 0.02, 0.0},
        {"cut past its end", 0.01, 0.03, 2.0, 0.5},
        {"cut before its timing came", 0.0, notYet, 0.1, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnCueLedger ledger;
        const std::uint64_t id = ledger.begin(halfSecond(), 10.0);
        if (c.latest != notYet)
            ledger.time(id, 10.0 + c.earliest, 10.0 + c.latest);
        if (c.cutAt != notYet)
            ledger.cut(id, 10.0 + c.cutAt);
        const std::vector<OwnCueLedger::Play> plays = ledger.playsSince(0);
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_NEAR(plays.front().seconds(), c.seconds, 1e-9);
    }
}

// The bounds never lie before the play itself, a cut is kept as first told,
// a play that never reached the server is gone, and old plays are let go.
TEST(OwnCueLedger, keepsEachPlaysBoundsPlaceAndCutAsTold) {
    OwnCueLedger ledger;
    const std::uint64_t first = ledger.begin(halfSecond(), 10.0);
    ledger.place(first, u"speakers"_s);
    ledger.time(first, 9.5, 9.8);
    ledger.cut(first, 10.2);
    ledger.cut(first, 10.4);
    const std::uint64_t lost = ledger.begin(halfSecond(), 11.0);
    ledger.forget(lost);
    std::vector<OwnCueLedger::Play> plays = ledger.playsSince(0);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].sink, u"speakers"_s);
    EXPECT_EQ(plays[0].earliest, 10.0);
    EXPECT_EQ(plays[0].latest, 10.0);
    EXPECT_EQ(plays[0].cutAt, 10.2);
    EXPECT_TRUE(ledger.playsSince(10.5).empty());

    // A play a minute later lets the first go.
    const std::uint64_t later = ledger.begin(halfSecond(), 10.0 + OwnCueLedger::kKeepSeconds + 1);
    plays = ledger.playsSince(0);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].id, later);
    EXPECT_NE(later, first);
}
