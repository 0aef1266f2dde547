/*
 * Stateless decisions about the key tap: needsLiveCheck() filters out the cases that need no
 * permission check, and action() picks one repair from the observation that follows it.
 */
#include "voicetyping/FnEventTapSelfCheckPolicy.h"

using namespace Qt::Literals::StringLiterals;

bool FnEventTapSelfCheckPolicy::needsLiveCheck(const Observation& observation) {
    if (!observation.monitorEnabled)
        return false;
    return !(observation.tapValid && observation.tapEnabled && observation.publishedPermission);
}

// The order matters: a missing grant outranks the tap's state, and an invalid tap is rebuilt
// before switching it on is considered.
FnEventTapSelfCheckPolicy::Action FnEventTapSelfCheckPolicy::action(const Observation& observation,
                                                                    bool liveCheckGranted) {
    if (!observation.monitorEnabled)
        return Action::none;
    if (!liveCheckGranted)
        return Action::stop;
    if (!observation.tapValid)
        return Action::rebuild;
    if (!observation.tapEnabled)
        return Action::reenable;
    return Action::none;
}

bool FnEventTapSelfCheckPolicy::logsAttempt(int attempt) {
    // A power of two has a single bit: 8 & 7 is 0 and is logged, 6 & 5 is 4 and is not.
    return attempt > 0 && (attempt & (attempt - 1)) == 0;
}

QString FnEventTapSelfCheckPolicy::actionName(Action action) {
    switch (action) {
    case Action::none:
        return u"none"_s;
    case Action::stop:
        return u"stop"_s;
    case Action::rebuild:
        return u"rebuild"_s;
    case Action::reenable:
        return u"reenable"_s;
    }
    return u"none"_s;
}
