#pragma once

#include "platform/mounts/VolumeMountWatcher.h"

// Mounts when the test says so.
class FakeVolumeMountWatcher final : public VolumeMountWatcher {
public:
    using VolumeMountWatcher::VolumeMountWatcher;

    void mount(const QString& mountPoint) { Q_EMIT volumeMounted(mountPoint); }
};
