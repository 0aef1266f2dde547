#include "voicetyping/FnEventTapSelfCheckPolicy.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

using Policy = FnEventTapSelfCheckPolicy;

TEST(FnEventTapSelfCheckPolicy, decidesTheRepairByTapStateAndLiveCheck) {
    struct Case {
        Policy::Observation seen;
        bool needsLiveCheck;
        bool granted;
        Policy::Action action;
    };
    const Case cases[] = {
        // monitor, valid, enabled, published
        {{false, false, false, false}, false, false, Policy::Action::none},
        {{true, true, true, true}, false, true, Policy::Action::none},
        {{true, true, true, false}, true, true, Policy::Action::none},
        {{true, true, true, false}, true, false, Policy::Action::stop},
        {{true, false, false, true}, true, false, Policy::Action::stop},
        {{true, false, true, true}, true, true, Policy::Action::rebuild},
        {{true, false, false, true}, true, true, Policy::Action::rebuild},
        {{true, true, false, true}, true, true, Policy::Action::reenable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.seen.monitorEnabled << c.seen.tapValid << c.seen.tapEnabled
                                          << c.seen.publishedPermission << " granted=" << c.granted);
        EXPECT_EQ(Policy::needsLiveCheck(c.seen), c.needsLiveCheck);
        if (c.needsLiveCheck) {
            EXPECT_EQ(Policy::action(c.seen, c.granted), c.action);
        }
    }
    // The live check may have stopped the monitor meanwhile.
    EXPECT_EQ(Policy::action({false, false, false, false}, false), Policy::Action::none);
}

TEST(FnEventTapSelfCheckPolicy, logsAttemptsAtPowersOfTwoAndNamesActionsByCase) {
    QList<int> logged;
    for (int attempt = 0; attempt <= 17; ++attempt)
        if (Policy::logsAttempt(attempt))
            logged.append(attempt);
    EXPECT_EQ(logged, (QList<int>{1, 2, 4, 8, 16}));
    EXPECT_EQ(Policy::actionName(Policy::Action::none), u"none"_s);
    EXPECT_EQ(Policy::actionName(Policy::Action::stop), u"stop"_s);
    EXPECT_EQ(Policy::actionName(Policy::Action::rebuild), u"rebuild"_s);
    EXPECT_EQ(Policy::actionName(Policy::Action::reenable), u"reenable"_s);
}
