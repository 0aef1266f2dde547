#pragma once

#include "runtimes/mlx/MlxError.h"
#include "runtimes/mlx/MlxRuntime.h"

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

// MLX as the engine tests script it: a CPU, and a simulated GPU of a chosen
// Apple family when asked for; error-scope calls counted from 1, with chosen
// calls failing as MLX failures (optionally leaving the error queued on the
// stream, to surface at the next probe); the buffer cache's clears counted
// and its memory figures set by the test. Thread-safe.
class ScriptedMlxRuntime final : public MlxRuntime {
public:
    struct ScopeCall {
        MlxDevice device;
        bool failed = false;
    };

    // A GPU of `family`, or none.
    void setGPU(std::optional<int> family) {
        std::lock_guard lock(m_mutex);
        m_gpuFamily = family;
    }
    // Scope call `k` (from 1) fails with an MLX error of `description`; with
    // `queued` the same error also waits on the stream for the next probe.
    void failScopeCall(int k, QString description = QStringLiteral("scripted MLX failure"), bool queued = true) {
        std::lock_guard lock(m_mutex);
        m_failures.push_back({k, std::move(description), queued});
    }
    // Probes fail while `count` queued errors remain.
    void queueStreamErrors(int count, QString description = QStringLiteral("scripted queued MLX failure")) {
        std::lock_guard lock(m_mutex);
        m_queuedErrors = count;
        m_queuedDescription = std::move(description);
    }
    // Called inside every scope, before the work, with the call's number.
    void setInsideScope(std::function<void(int)> observer) {
        std::lock_guard lock(m_mutex);
        m_insideScope = std::move(observer);
    }
    void setMemory(qint64 active, qint64 cache) {
        std::lock_guard lock(m_mutex);
        m_active = active;
        m_cache = cache;
    }

    std::vector<ScopeCall> scopeCalls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<int> probes() const {
        std::lock_guard lock(m_mutex);
        return m_probes;
    }
    int cacheClears() const {
        std::lock_guard lock(m_mutex);
        return m_clears;
    }
    int queuedErrors() const {
        std::lock_guard lock(m_mutex);
        return m_queuedErrors;
    }

    bool isAvailable() const override { return true; }
    bool hasGPU() const override {
        std::lock_guard lock(m_mutex);
        return m_gpuFamily.has_value();
    }
    std::optional<int> appleGPUFamily() const override {
        std::lock_guard lock(m_mutex);
        return m_gpuFamily;
    }

    void runInErrorScope(MlxDevice device, const std::function<void()>& work) override {
        std::function<void(int)> observer;
        std::optional<QString> failure;
        int number = 0;
        {
            std::lock_guard lock(m_mutex);
            if (device == MlxDevice::gpu && !m_gpuFamily)
                throw MlxError(QStringLiteral("no GPU device"));
            number = static_cast<int>(m_calls.size()) + 1;
            m_calls.push_back({device, false});
            observer = m_insideScope;
            for (const Failure& f : m_failures) {
                if (f.call == number) {
                    failure = f.description;
                    if (f.queued) {
                        ++m_queuedErrors;
                        m_queuedDescription = f.description;
                    }
                    m_calls.back().failed = true;
                }
            }
        }
        if (observer)
            observer(number);
        if (failure)
            throw MlxError(*failure);
        work();
    }

    void evaluateProbe(MlxDevice, int value) override {
        std::lock_guard lock(m_mutex);
        m_probes.push_back(value);
        if (m_queuedErrors > 0) {
            --m_queuedErrors;
            throw MlxError(m_queuedDescription);
        }
    }

    void clearCache() override {
        std::lock_guard lock(m_mutex);
        ++m_clears;
    }
    qint64 activeMemoryBytes() const override {
        std::lock_guard lock(m_mutex);
        return m_active;
    }
    qint64 cacheMemoryBytes() const override {
        std::lock_guard lock(m_mutex);
        return m_cache;
    }

private:
    struct Failure {
        int call;
        QString description;
        bool queued;
    };

    mutable std::mutex m_mutex;
    std::optional<int> m_gpuFamily;
    std::vector<Failure> m_failures;
    int m_queuedErrors = 0;
    QString m_queuedDescription;
    std::function<void(int)> m_insideScope;
    std::vector<ScopeCall> m_calls;
    std::vector<int> m_probes;
    int m_clears = 0;
    qint64 m_active = 0;
    qint64 m_cache = 0;
};
