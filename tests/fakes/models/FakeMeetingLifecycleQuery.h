#pragma once

#include "models/MeetingLifecycleQuery.h"

// A meeting runs while the test says so.
class FakeMeetingLifecycleQuery final : public MeetingLifecycleQuery {
public:
    bool isMeetingLifecycleActive() const override { return active; }

    bool active = false;
};
