#pragma once

#include "platform/activation/ApplicationActivationWatcher.h"

// Other applications come to the front when the test says so.
class FakeApplicationActivationWatcher final : public ApplicationActivationWatcher {
public:
    using ApplicationActivationWatcher::ApplicationActivationWatcher;

    void activate(qint64 processId) { Q_EMIT otherApplicationActivated(processId); }
};
