/*
 * Gives a task without a result a Unit value to return.
 */
#include "Qwen3EngineFixture.h"

QCoro::Task<Unit> asUnit(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return Unit {};
}
