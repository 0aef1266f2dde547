#pragma once

#include "audio/levels/AudioLevelMonitor.h"
#include "core/Clock.h"

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

// The level monitor's way to the system, scripted: authorisation, inputs
// that open or throw, and restarts on the test's timers. It counts opens and
// closes and keeps the newest level callback so tests can feed levels.
class FakeLevelMeterEnvironment {
public:
    explicit FakeLevelMeterEnvironment(TimerSource& timers) : m_timers(timers) {}

    bool authorized = true;
    std::optional<QString> openFailure;

    AudioLevelMonitor::Environment environment() {
        AudioLevelMonitor::Environment environment;
        environment.isAuthorized = [this] { return authorized; };
        environment.openInput = [this](AudioLevelMonitor::LevelCallback callback) -> AudioLevelMonitor::CloseInput {
            ++opens;
            if (openFailure)
                throw std::runtime_error(openFailure->toStdString());
            level = std::move(callback);
            ++openInputs;
            return [this] {
                ++closes;
                --openInputs;
            };
        };
        environment.scheduleRestart = [this](std::function<void()> item) {
            ++restartsScheduled;
            return m_timers.singleShot(AudioLevelMonitor::kRestartDelay, nullptr, std::move(item));
        };
        return environment;
    }

    int opens = 0;
    int closes = 0;
    int openInputs = 0;
    int restartsScheduled = 0;
    AudioLevelMonitor::LevelCallback level;

private:
    TimerSource& m_timers;
};
