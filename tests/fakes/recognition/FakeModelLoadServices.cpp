/*
 * Runs the load, unload and reload calls on real engine objects, or parks them until the test
 * settles them. A parked call puts a shared one-shot result in a held list and waits on it; the
 * finish and fail methods take the oldest entry out and settle it. Held Parakeet calls never reach
 * the engine, so a set of engine pointers stands for "loaded" there, while held SenseVoice and
 * Qwen3 loads go on into the engine's own load once let go.
 */
#include "fakes/recognition/FakeModelLoadServices.h"

#include <QCoro/QCoroTimer>

#include <chrono>

QCoro::Task<std::shared_ptr<VirevidContext>> FakeModelLoadServices::createVirevidContext(QString modelPath) {
    m_virevidLoadPaths.append(modelPath);
    if (!holdVirevidLoads) {
        // A load always comes back through the event loop, as a real model's
        // does: a synthetic file loads on the pool so fast that the engine's
        // answer could otherwise be ready before this is awaited, and the
        // whole load would end inside the call that started it.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        QCoro::Task<std::shared_ptr<VirevidContext>> creating =
            VirevidContext::createContext(virevidEngineServices(), modelPath);
        co_return co_await std::move(creating);
    }
    // Shared between this coroutine and the held entry, because the entry leaves the list before
    // its result is settled.
    auto result = std::make_shared<OneShotResult<std::shared_ptr<VirevidContext>>>();
    m_heldVirevid.push_back({modelPath, result});
    QObject anchor;
    co_return co_await result->wait(anchor);
}

QCoro::Task<void> FakeModelLoadServices::loadParakeetModel(std::shared_ptr<ParakeetContext> engine,
                                                           std::stop_token stop) {
    ++m_parakeetLoadCalls;
    if (!holdParakeetLoads) {
        // A load the state started runs on after the state has gone.
        const RunningEngineCall running(m_engineCalls);
        QCoro::Task<void> loading = engine->load(stop);
        co_await std::move(loading);
        co_return;
    }
    // This path takes no RunningEngineCall, which matches runningEngineCalls(): it subtracts only
    // held SenseVoice and Qwen3 loads. The stop token is not consulted while the load is held.
    auto result = std::make_shared<OneShotResult<void>>();
    m_heldParakeet.push_back({engine, result});
    QObject anchor;
    co_await result->wait(anchor);
}

QCoro::Task<void> FakeModelLoadServices::unloadParakeetModel(std::shared_ptr<ParakeetContext> engine) {
    m_unloaded.push_back(engine);
    // Dropped before the engine is awaited, so a question asked during the unload depends on the
    // engine's own state alone.
    m_scriptedLoaded.erase(engine.get());
    QCoro::Task<void> unloading = engine->unload();
    co_await std::move(unloading);
}

QCoro::Task<bool> FakeModelLoadServices::parakeetHoldsLoadedModel(std::shared_ptr<ParakeetContext> engine) {
    // Read before any hold, so a held question reports the state at the time of asking, even if
    // the engine is loaded or unloaded meanwhile. The set covers engines marked as loaded without
    // a real load.
    const bool holds = m_scriptedLoaded.count(engine.get()) > 0 || engine->isLoaded();
    if (!holdParakeetHoldsChecks)
        co_return holds;
    // The question goes to the engine's own executor: the answer comes later.
    auto result = std::make_shared<OneShotResult<bool>>();
    m_heldHoldsChecks.push_back(result);
    QObject anchor;
    const bool answered = co_await result->wait(anchor);
    co_return answered && holds;
}

QCoro::Task<void> FakeModelLoadServices::loadSenseVoiceModel(std::shared_ptr<SenseVoiceContext> engine) {
    ++m_senseVoiceLoadCalls;
    // Counted even while held; runningEngineCalls() takes the held ones off again. One held load
    // gives 1 - 1 = 0, and after finishSenseVoiceLoad() 1 - 0 = 1 until the engine's load ends or
    // throws.
    const RunningEngineCall running(m_engineCalls);
    if (holdSenseVoiceLoads) {
        auto result = std::make_shared<OneShotResult<void>>();
        m_heldSenseVoice.push_back({engine, result});
        QObject anchor;
        co_await result->wait(anchor);
    }
    QCoro::Task<void> loading = engine->load();
    co_await std::move(loading);
}

QCoro::Task<void> FakeModelLoadServices::unloadSenseVoiceModel(std::shared_ptr<SenseVoiceContext> engine) {
    m_unloadedSenseVoice.push_back(engine);
    const RunningEngineCall running(m_engineCalls);
    QCoro::Task<void> releasing = engine->release();
    co_await std::move(releasing);
}

QCoro::Task<void> FakeModelLoadServices::loadQwen3ASR17BModel(std::shared_ptr<Qwen3ASR17BContext> engine) {
    ++m_qwen3LoadCalls;
    const RunningEngineCall running(m_engineCalls);
    if (holdQwen3Loads) {
        auto result = std::make_shared<OneShotResult<void>>();
        m_heldQwen3.push_back({engine, result});
        QObject anchor;
        // A failure set by failQwen3Load() is thrown here, so the engine's load below is skipped.
        co_await result->wait(anchor);
    }
    QCoro::Task<void> loading = engine->load();
    co_await std::move(loading);
}

QCoro::Task<void> FakeModelLoadServices::unloadQwen3ASR17BModel(std::shared_ptr<Qwen3ASR17BContext> engine) {
    m_unloadedQwen3.push_back(engine);
    const RunningEngineCall running(m_engineCalls);
    QCoro::Task<void> unloading = engine->unload();
    co_await std::move(unloading);
}

QCoro::Task<void> FakeModelLoadServices::reloadParakeetModels(std::shared_ptr<ParakeetContext> engine) {
    ++m_parakeetReloadCalls;
    if (!holdParakeetReloads) {
        const RunningEngineCall running(m_engineCalls);
        // From here only a successful reload by the engine itself makes it count as loaded. A held
        // reload leaves the mark alone until it is settled: finishing sets it, failing clears it.
        m_scriptedLoaded.erase(engine.get());
        QCoro::Task<void> reloading = engine->reloadModels();
        co_await std::move(reloading);
        co_return;
    }
    auto result = std::make_shared<OneShotResult<void>>();
    m_heldParakeetReloads.push_back({engine, result});
    QObject anchor;
    co_await result->wait(anchor);
}
