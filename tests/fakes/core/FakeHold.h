#pragma once

#include "core/OneShotResult.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <memory>

// A point where a fake's operation waits until the test lets it go. While
// not armed, a wait passes at once. Re-armed by arm() after each release.
class FakeHold {
public:
    void arm() { m_result = std::make_shared<OneShotResult<void>>(); }
    bool isWaiting() const { return m_waiting > 0; }
    void release() {
        if (const std::shared_ptr<OneShotResult<void>> result = std::exchange(m_result, nullptr))
            result->resolve();
    }

    QCoro::Task<> wait();

private:
    std::shared_ptr<OneShotResult<void>> m_result;
    int m_waiting = 0;
};
