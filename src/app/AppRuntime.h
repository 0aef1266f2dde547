#pragma once

class VirevidState;

// The process-wide weak reference to the one app-wide state object. Set once
// at the end of the application object's construction; callbacks that run
// before that, or after the state is gone, find nothing and do nothing.
namespace AppRuntime {
VirevidState* state();
void setState(VirevidState* state);
} // namespace AppRuntime
