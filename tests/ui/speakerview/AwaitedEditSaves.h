#pragma once

#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <utility>

// The speaker edits await their saves on the real store: a test hands each
// save through `counted` and waits with `settle` for every answer, and for
// what the view does on it, before it looks.
struct AwaitedEditSaves {
    int pending = 0;

    QCoro::Task<bool> counted(QCoro::Task<bool> saving) {
        ++pending;
        const bool saved = co_await std::move(saving);
        --pending;
        co_return saved;
    }
    // False when an answer never came (a hang bound only).
    [[nodiscard]] bool settle() {
        const bool answered = spinUntil([this] { return pending == 0; });
        QCoreApplication::sendPostedEvents();
        return answered;
    }
};
