#include "app/AppRuntime.h"

#include "state/VirevidState.h"

#include <QPointer>

namespace {
QPointer<VirevidState>& reference() {
    static QPointer<VirevidState> state;
    return state;
}
} // namespace

VirevidState* AppRuntime::state() {
    return reference().data();
}

void AppRuntime::setState(VirevidState* state) {
    reference() = state;
}
