#pragma once

#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/models/FakeMeetingLifecycleQuery.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "fakes/recognition/FakeEngineModelChecks.h"
#include "models/ModelDiskCapacity.h"
#include "models/ModelInstallWork.h"
#include "models/manager/ModelManager.h"
#include "models/ModelServerCatalogue.h"
#include "models/ModelStore.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

// What a model manager under test stands on: a store in a temporary folder
// over the fault layer, fake engine checks, a fake clock for time and timers.
// The Qwen3-ASR table starts empty; tests pin files of their own.
struct FakeModelManagerServices {
    QString appSupport() const { return root.path() + u"/share"_s; }
    QString storePath() const { return appSupport() + u"/Murmurscribe/Models"_s; }

    ModelManager::Services services(std::optional<ModelServerCatalogue> catalogue = std::nullopt,
                                    ResumableTransferOptions transfer = {}) {
        QDir().mkpath(root.path() + u"/home"_s);
        return ModelManager::Services {store,    settings, temporaryFolders, engines,
                                       meetings, os,       capacity,         clock,
                                       clock,    std::move(catalogue),       std::move(transfer)};
    }

    TempDir root;
    FaultInjectingFileOps files;
    FakeSettingsStore settings;
    ModelStore store {files, settings, {appSupport(), root.path() + u"/home"_s}};
    FakeTemporaryFolders temporaryFolders {root.path() + u"/private-tmp"_s};
    FakeEngineModelChecks engines;
    FakeMeetingLifecycleQuery meetings;
    FakeOsFeatures os;
    FakeVolumeCapacity volume;
    VolumeModelDiskCapacity capacity {volume, files};
    FakeClock clock;
};

// Holds the next read of a file (a hash or a check, on the thread pool)
// until the test releases it, so the test acts while the work surely waits,
// however fast the pool is.
class HeldRead {
public:
    explicit HeldRead(FaultInjectingFileOps& files) {
        files.runAfter(FileOps::Op::read, [this] {
            EXPECT_NE(QThread::currentThread(), QCoreApplication::instance()->thread())
                << "the held read runs on the GUI thread";
            EXPECT_TRUE(m_released.tryAcquire(1, 20'000)) << "the test never released the read";
        });
    }
    ~HeldRead() { release(); }
    HeldRead(const HeldRead&) = delete;
    HeldRead& operator=(const HeldRead&) = delete;

    void release() {
        if (!std::exchange(m_done, true))
            m_released.release();
    }

private:
    QSemaphore m_released;
    bool m_done = false;
};
