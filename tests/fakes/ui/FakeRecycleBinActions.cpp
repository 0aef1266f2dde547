/*
 * Makes a deletion or emptying wait on its gate until the test resolves it.
 */
#include "fakes/ui/FakeRecycleBinActions.h"

QCoro::Task<PermanentDeletionOutcome> FakeRecycleBinActions::waitFor(std::shared_ptr<Gate> gate) {
    GateAwaiter awaiter{std::move(gate)};
    co_return co_await awaiter;
}
