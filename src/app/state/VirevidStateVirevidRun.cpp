// The Virevid run of a note. GUI thread only; the engine works on its own
// executor.
#include "app/state/VirevidState.h"

#include <QCoro/QCoroTask>

QCoro::Task<void> VirevidState::transcribeWithVirevid(QUrl) {
    co_return;
}
