#pragma once

#include <QPointer>

class VirevidState;

// What the local API's routes over the state are built from. The state is
// held weakly: a request that outlives it answers "App state unavailable".
// Services the hub does not hand out are added here as a group needs them.
struct LocalApiStateContext {
    QPointer<VirevidState> state;
};
