#pragma once

#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/runtimes/FakeVirevidRuntime.h"
#include "models/CoreMLFallbackRegistry.h"
#include "models/DeviceMemoryUtil.h"
#include "recognition/virevid/VirevidContext.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

// What a Virevid engine object is made of in the tests: a models folder, a
// private temporary folder, the scripted runtime and the crash breaker over
// fake settings, with no other instance and no crash reports.
class VirevidEngineFixture : public ::testing::Test {
protected:
    VirevidContext::Services services(int logicalProcessors = 8) {
        return {runtime, breaker, settings, files, temporaryFolders, os,
                table,   encoderDiagnostics, registry, logicalProcessors};
    }

    TempDir models;
    TempDir temporaryRoot;
    FakeVirevidRuntime runtime;
    FakeSettingsStore settings;
    FakeClock clock;
    DeviceMemoryUtil breaker {settings, clock, {[](qint64) { return false; }, [](qint64, double) { return false; }, {}}};
    FaultInjectingFileOps files;
    FakeTemporaryFolders temporaryFolders {temporaryRoot.path()};
    FakeOsFeatures os;
    VirevidCoreMLEncoderFiles table;
    VirevidEncoderLoadDiagnostics encoderDiagnostics;
    CoreMLFallbackRegistry registry {clock};
};
