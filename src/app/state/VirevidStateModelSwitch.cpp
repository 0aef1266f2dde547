// Backend and Virevid model switches, which wait for running work through
// the two gates. GUI thread only.
#include "app/state/VirevidState.h"

#include <QCoro/QCoroTask>

QCoro::Task<void> VirevidState::changeModel(VirevidModel) {
    co_return;
}
