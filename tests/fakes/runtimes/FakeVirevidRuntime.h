#pragma once

#include "runtimes/virevid/VirevidRuntime.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// A scripted Virevid runtime: each step can be made to fail, the detector
// answers the region count the test gave, and every handle made and freed
// is counted, so a test sees what a caller left behind.
class FakeVirevidRuntime final : public VirevidRuntime {
public:
    // Script.
    VirevidVadContextParams contextDefaults;
    VirevidVadParams detectionDefaults;
    bool failContextCreation = false;
    bool failDetection = false;
    int regionCount = 0;
    // Runs inside the detection, without the fake's lock (a test holds a vote there).
    std::function<void()> duringDetection;

    VirevidVadContextParams virevid_vad_default_context_params() override {
        record(QStringLiteral("virevid_vad_default_context_params"));
        return contextDefaults;
    }

    VirevidVadContext* virevid_vad_init_from_file_with_params(const char* path_model,
                                                              VirevidVadContextParams params) override {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_vad_init_from_file_with_params"));
        m_modelPath = QString::fromUtf8(path_model);
        m_contextParams = params;
        if (failContextCreation)
            return nullptr;
        m_contexts.push_back(std::make_unique<Handle>());
        return reinterpret_cast<VirevidVadContext*>(m_contexts.back().get());
    }

    VirevidVadParams virevid_vad_default_params() override {
        record(QStringLiteral("virevid_vad_default_params"));
        return detectionDefaults;
    }

    VirevidVadSegments* virevid_vad_segments_from_samples(VirevidVadContext* vctx, VirevidVadParams params,
                                                          const float* samples, int n_samples) override {
        if (duringDetection)
            duringDetection();
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_vad_segments_from_samples"));
        m_detectionParams = params;
        m_samples = samples;
        m_sampleCount = n_samples;
        m_detectionThread = std::this_thread::get_id();
        m_detectionContextLive = isLive(m_contexts, vctx);
        if (failDetection)
            return nullptr;
        m_segments.push_back(std::make_unique<Handle>());
        return reinterpret_cast<VirevidVadSegments*>(m_segments.back().get());
    }

    int virevid_vad_segments_n_segments(VirevidVadSegments* segments) override {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_vad_segments_n_segments"));
        return isLive(m_segments, segments) ? regionCount : -1;
    }

    void virevid_vad_free_segments(VirevidVadSegments* segments) override {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_vad_free_segments"));
        release(m_segments, segments);
    }

    void virevid_vad_free(VirevidVadContext* ctx) override {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_vad_free"));
        release(m_contexts, ctx);
    }

    // What the caller did.
    QStringList calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    int contextsCreated() const { return counted(m_contexts, false); }
    int contextsFreed() const { return counted(m_contexts, true); }
    int segmentsCreated() const { return counted(m_segments, false); }
    int segmentsFreed() const { return counted(m_segments, true); }
    // Frees of handles this runtime never made, or made and freed already.
    int badFrees() const {
        std::lock_guard lock(m_mutex);
        return m_badFrees;
    }
    QString modelPath() const {
        std::lock_guard lock(m_mutex);
        return m_modelPath;
    }
    std::optional<VirevidVadContextParams> contextParams() const {
        std::lock_guard lock(m_mutex);
        return m_contextParams;
    }
    std::optional<VirevidVadParams> detectionParams() const {
        std::lock_guard lock(m_mutex);
        return m_detectionParams;
    }
    const float* samples() const {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }
    int sampleCount() const {
        std::lock_guard lock(m_mutex);
        return m_sampleCount;
    }
    std::optional<std::thread::id> detectionThread() const {
        std::lock_guard lock(m_mutex);
        return m_detectionThread;
    }
    // Whether the detection ran on a context that was made and not yet freed.
    bool detectionContextLive() const {
        std::lock_guard lock(m_mutex);
        return m_detectionContextLive;
    }

private:
    struct Handle {
        bool freed = false;
    };
    using Handles = std::vector<std::unique_ptr<Handle>>;

    void record(const QString& call) {
        std::lock_guard lock(m_mutex);
        m_calls.append(call);
    }

    template <typename Pointer>
    static bool isLive(const Handles& handles, Pointer* pointer) {
        for (const auto& handle : handles) {
            if (reinterpret_cast<Pointer*>(handle.get()) == pointer)
                return !handle->freed;
        }
        return false;
    }

    template <typename Pointer>
    void release(Handles& handles, Pointer* pointer) {
        for (auto& handle : handles) {
            if (reinterpret_cast<Pointer*>(handle.get()) == pointer && !handle->freed) {
                handle->freed = true;
                return;
            }
        }
        ++m_badFrees;
    }

    int counted(const Handles& handles, bool freedOnly) const {
        std::lock_guard lock(m_mutex);
        int count = 0;
        for (const auto& handle : handles)
            count += !freedOnly || handle->freed;
        return count;
    }

    mutable std::mutex m_mutex;
    QStringList m_calls;
    Handles m_contexts;
    Handles m_segments;
    int m_badFrees = 0;
    QString m_modelPath;
    std::optional<VirevidVadContextParams> m_contextParams;
    std::optional<VirevidVadParams> m_detectionParams;
    const float* m_samples = nullptr;
    int m_sampleCount = 0;
    std::optional<std::thread::id> m_detectionThread;
    bool m_detectionContextLive = false;
};
