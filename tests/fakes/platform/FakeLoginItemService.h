#pragma once

#include "platform/loginitem/LoginItemService.h"

#include <QString>

#include <atomic>
#include <functional>

// A login item whose status and failures tests script.
class FakeLoginItemService final : public LoginItemService {
public:
    Status status() const override {
        ++statusReads;
        if (onStatusRead)
            onStatusRead();
        return currentStatus;
    }
    void registerItem() override {
        ++registerCalls;
        if (failRegister)
            throw LoginItemError(registerError);
        currentStatus = statusAfterRegister;
    }
    void unregisterItem() override {
        ++unregisterCalls;
        if (failUnregister)
            throw LoginItemError(unregisterError);
        currentStatus = Status::notRegistered;
    }

    Status currentStatus = Status::notRegistered;
    Status statusAfterRegister = Status::enabled;
    bool failRegister = false;
    bool failUnregister = false;
    QString registerError = QStringLiteral("Operation not permitted");
    QString unregisterError = QStringLiteral("Operation not permitted");
    // Runs inside status(), so a test can change a setting "while the status
    // read is in flight".
    std::function<void()> onStatusRead;
    mutable std::atomic<int> statusReads{0};
    std::atomic<int> registerCalls{0};
    std::atomic<int> unregisterCalls{0};
};
