#pragma once

#include "core/Clock.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "llm/models/LLMModel.h"
#include "llm/models/LLMModelManager.h"
#include "models/ModelDiskCapacity.h"
#include "models/ModelStore.h"
#include "platform/volume/VolumeCapacity.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <ostream>
#include <optional>
#include <stdexcept>
#include <vector>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

// The free space of the models' volume as a test sets it: a figure, none, or
// a failing query. Records the locations asked about.
class FakeModelDiskCapacity final : public ModelDiskCapacity {
public:
    std::optional<qint64> available = qint64(1) << 40;
    std::optional<int> failWith;

    std::optional<qint64> availableCapacity(const QString& location) override {
        std::lock_guard lock(m_lock);
        m_asked.append(location);
        if (failWith)
            throw VolumeCapacityError(*failWith, location);
        return available;
    }
    QStringList asked() const {
        std::lock_guard lock(m_lock);
        return m_asked;
    }

private:
    mutable std::mutex m_lock;
    QStringList m_asked;
};

// Every read of the monotonic clock is a second after the one before, so the
// transfer reports progress at every write and the speed is sampled at each
// report, however the bytes arrive.
class SteppingClock final : public Clock {
public:
    double nowSeconds() const override { return 1'700'000'000.0; }
    double monotonicSeconds() const override { return static_cast<double>(m_ticks.fetch_add(1)); }

private:
    mutable std::atomic<qint64> m_ticks {1000};
};

// Counts the preloads the manager asks for.
class FakeLLMModelPreloader final : public LLMModelPreloader {
public:
    int preloads = 0;
    void preloadSelectedModel() override { ++preloads; }
};

// What a language model manager under test stands on: the speech models
// folder and the earlier edition's under a temporary folder, over the fault
// layer, with fake settings, free space and clock.
struct LLMModelManagerGround {
    QString appSupport() const { return root.path() + u"/share"_s; }
    QString home() const { return root.path() + u"/home"_s; }
    QString speechModels() const { return appSupport() + u"/Murmurscribe/Models"_s; }
    QString llmFolder() const { return speechModels() + u"/LLM"_s; }
    QString legacyLLMFolder() const {
        return home() + u"/Library/Containers/com.corvalune.Quietledger/Data/Library/Application Support/"
                        u"Murmurscribe/Models/LLM"_s;
    }

    LLMModelManager::Services services(LLMModelCatalogue catalogue, ResumableTransferOptions transfer = {},
                                       const Clock* transferClock = nullptr) {
        QDir().mkpath(home());
        return LLMModelManager::Services {store, settings, capacity, transferClock ? *transferClock : clock,
                                          std::move(catalogue), std::move(transfer)};
    }

    // A catalogue entry of the catalogue's id whose file must have `size` bytes.
    static LLMModel modelOfSize(qint64 size, const QString& id = LLMModelCatalogue::kGemma4E4BID.toString()) {
        LLMModel model;
        model.id = id;
        model.displayName = id == LLMModelCatalogue::kGemma4E4BID ? u"Gemma 4 E4B"_s : id;
        model.expectedByteCount = size;
        return model;
    }
    static LLMModelCatalogue catalogueOf(std::vector<LLMModel> models) {
        LLMModelCatalogue catalogue;
        catalogue.models = std::move(models);
        return catalogue;
    }

    TempDir root;
    FaultInjectingFileOps files;
    FakeSettingsStore settings;
    ModelStore store {files, settings, {appSupport(), home()}};
    FakeModelDiskCapacity capacity;
    FakeClock clock;
};

inline bool llmEntryExists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

inline void PrintTo(const LLMInstallationState& state, std::ostream* os) {
    *os << "kind " << static_cast<int>(state.kind) << " progress " << state.progress << " error \""
        << state.error.toStdString() << '"';
}

inline void writeBytesAt(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a test file");
}

inline void linkAt(const QString& target, const QString& link) {
    QDir().mkpath(QFileInfo(link).path());
    if (!QFile::link(target, link))
        throw std::runtime_error("cannot make a test link");
}
