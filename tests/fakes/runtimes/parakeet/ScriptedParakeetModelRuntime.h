#pragma once

#include "ScriptedParakeetAsrManager.h"
#include "core/CancelledError.h"
#include "core/Error.h"
#include "core/PosixError.h"
#include "models/parakeet/ParakeetModelFolders.h"
#include "runtimes/parakeet/ParakeetModelRuntime.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

// An error of the scripted toolkit with the domain and code a real one
// would carry, so that the engine's classification reads it as it would.
class ScriptedToolkitError final : public Error {
public:
    ScriptedToolkitError(QString domain, qint64 code, QString message)
        : Error(QStringLiteral("toolkit_error"), message, message), m_domain(std::move(domain)), m_code(code) {}
    QString errorDomain() const override { return m_domain; }
    qint64 domainCode() const override { return m_code; }

private:
    QString m_domain;
    qint64 m_code;
};

// A scripted loading side of the speech toolkit. A load checks the model
// folder as the toolkit would (each network folder with its program, its
// data and non-empty weights; a vocabulary that is not empty), then
// answers with the next scripted failure for the requested compute units,
// if any. Managers are scripted managers over an empty timeline.
class ScriptedParakeetModelRuntime final : public ParakeetModelRuntime {
public:
    enum class Failure { coreMLExecution, other, outOfSpace, cancelled };

    static std::exception_ptr errorFor(Failure failure) {
        switch (failure) {
        case Failure::coreMLExecution:
            return std::make_exception_ptr(ScriptedToolkitError(
                QStringLiteral("com.apple.CoreML"), 0, QStringLiteral("Unable to compute the asynchronous prediction using ML Program.")));
        case Failure::other:
            return std::make_exception_ptr(ScriptedToolkitError(QStringLiteral("FluidAudio.ASRError"), 3, QStringLiteral("Model load failed.")));
        case Failure::outOfSpace:
            return std::make_exception_ptr(PosixError(ENOSPC, u"write", QStringLiteral("/models")));
        case Failure::cancelled:
            return std::make_exception_ptr(CancelledError());
        }
        return {};
    }

    // Script, before a load.
    void failNextLoad(ParakeetComputeUnits units, Failure failure) {
        std::lock_guard lock(m_mutex);
        m_loadFailures[index(units)].push_back(failure);
    }
    void failNextInitialise(Failure failure) {
        std::lock_guard lock(m_mutex);
        m_initialiseFailures.push_back(failure);
    }
    void setAvailable(bool available) { m_available = available; }
    // Makes the managers of later loads; scripted managers over an empty
    // timeline without one.
    void setManagerFactory(std::function<std::unique_ptr<ParakeetAsrManager>()> factory) {
        std::lock_guard lock(m_mutex);
        m_managerFactory = std::move(factory);
    }

    // Records.
    std::vector<std::optional<ParakeetModelConfiguration>> loads() const {
        std::lock_guard lock(m_mutex);
        return m_loads;
    }
    int releases() const {
        std::lock_guard lock(m_mutex);
        return m_releases;
    }

    bool isAvailable() const override { return m_available; }
    ParakeetModelConfiguration defaultModelConfiguration() const override { return {}; }

    std::shared_ptr<ParakeetModels> loadModels(const QString& folder,
                                               const std::optional<ParakeetModelConfiguration>& configuration) override {
        const ParakeetComputeUnits units =
            configuration ? configuration->computeUnits : ParakeetComputeUnits::cpuAndNeuralEngine;
        std::optional<Failure> failure;
        {
            std::lock_guard lock(m_mutex);
            m_loads.push_back(configuration);
            std::deque<Failure>& scripted = m_loadFailures[index(units)];
            if (!scripted.empty()) {
                failure = scripted.front();
                scripted.pop_front();
            }
        }
        checkFolder(folder);
        if (failure)
            std::rethrow_exception(errorFor(*failure));
        return std::make_shared<ParakeetModels>();
    }

    std::unique_ptr<ParakeetAsrManager> makeInitialisedManager(std::shared_ptr<ParakeetModels>) override {
        std::lock_guard lock(m_mutex);
        if (!m_initialiseFailures.empty()) {
            const Failure failure = m_initialiseFailures.front();
            m_initialiseFailures.pop_front();
            std::rethrow_exception(errorFor(failure));
        }
        if (m_managerFactory)
            return m_managerFactory();
        return std::make_unique<ScriptedParakeetAsrManager>(ParakeetTimeline(0));
    }

    void releaseModels(ParakeetAsrManager&) override {
        std::lock_guard lock(m_mutex);
        ++m_releases;
    }

private:
    static int index(ParakeetComputeUnits units) { return units == ParakeetComputeUnits::cpuAndGPU ? 1 : 0; }

    // As the library does: the folder's weight file, f16 first, must open.
    static void checkFolder(const QString& folder) {
        for (QStringView name : ParakeetModelFolders::kWeightFileNames) {
            const QFileInfo file(folder + u'/' + name.toString());
            if (!file.exists())
                continue;
            if (!file.isFile() || file.size() == 0)
                break;
            return;
        }
        throw ScriptedToolkitError(QStringLiteral("parakeet"), 1, QStringLiteral("The model file could not be read."));
    }

    mutable std::mutex m_mutex;
    std::deque<Failure> m_loadFailures[2];
    std::deque<Failure> m_initialiseFailures;
    std::vector<std::optional<ParakeetModelConfiguration>> m_loads;
    int m_releases = 0;
    bool m_available = true;
    std::function<std::unique_ptr<ParakeetAsrManager>()> m_managerFactory;
};
