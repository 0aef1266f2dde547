#pragma once

// The one switch that turns the persistence optimisations (file-existence
// cache, incremental encoding, durable writes) off. Its setting is read once
// per process: the composition root reads it at start-up and hands it here
// before anything asks. On by default.
class PersistenceOptimizations {
public:
    static bool enabled();
    static void setDisabled(bool disabled);
};
