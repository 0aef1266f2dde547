#pragma once

#include "ui/players/WaveformLoader.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVector>

#include <coroutine>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

// A waveform loader whose every read waits until the test answers it: with
// levels, or with a failure. It records what it was asked. Reads still
// waiting when it goes are answered with no levels, so that no strip's task
// stays suspended past the test.
class FakeWaveformLoader {
public:
    struct Request {
        QString path;
        int count = 0;
    };

    FakeWaveformLoader() = default;
    FakeWaveformLoader(const FakeWaveformLoader&) = delete;
    FakeWaveformLoader& operator=(const FakeWaveformLoader&) = delete;
    ~FakeWaveformLoader() {
        for (const std::shared_ptr<Gate>& gate : m_gates)
            open(*gate, {}, false);
    }

    WaveformLoader loader() {
        return [this](QString path, int count) {
            m_requests.push_back({path, count});
            m_gates.push_back(std::make_shared<Gate>());
            return gatedRead(m_gates.back());
        };
    }

    const std::vector<Request>& requests() const { return m_requests; }
    // Answers the read at that position of the requests.
    void answer(std::size_t request, QVector<float> levels) { open(*m_gates.at(request), std::move(levels), false); }
    void fail(std::size_t request) { open(*m_gates.at(request), {}, true); }

private:
    struct Gate {
        std::coroutine_handle<> waiting;
        QVector<float> levels;
        bool opened = false;
        bool fails = false;
    };
    struct GateAwaiter {
        std::shared_ptr<Gate> gate;
        bool await_ready() const noexcept { return gate->opened; }
        void await_suspend(std::coroutine_handle<> waiting) const noexcept { gate->waiting = waiting; }
        void await_resume() const noexcept {}
    };

    static void open(Gate& gate, QVector<float> levels, bool fails) {
        if (gate.opened)
            return;
        gate.opened = true;
        gate.levels = std::move(levels);
        gate.fails = fails;
        if (std::coroutine_handle<> waiting = std::exchange(gate.waiting, {}))
            waiting.resume();
    }
    static QCoro::Task<QVector<float>> gatedRead(std::shared_ptr<Gate> gate) {
        // Named: GCC 12 destroys a temporary awaiter of a co_await twice.
        GateAwaiter answered{gate};
        co_await answered;
        if (gate->fails)
            throw std::runtime_error("the fake read failed");
        co_return gate->levels;
    }

    std::vector<Request> m_requests;
    std::vector<std::shared_ptr<Gate>> m_gates;
};
