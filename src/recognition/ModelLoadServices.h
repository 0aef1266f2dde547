#pragma once

// What the model loads of the state need: the engine objects' makers and
// the probes around a load.
class ModelLoadServices {
public:
    virtual ~ModelLoadServices() = default;
};

class NullModelLoadServices final : public ModelLoadServices {};
