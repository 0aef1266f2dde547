#pragma once

// Keeps the machine from idle system sleep while long work runs. Each source
// holds per owner; while any hold is on, idle sleep is prevented.
// `InhibitorIdleSystemSleepHold` implements it over the session's sleep
// inhibitor; the null holds nothing.
class IdleSystemSleepHold {
public:
    enum class Source { transcriptionGate, imports, meetingStop, speakerDetection };

    virtual ~IdleSystemSleepHold() = default;
    // Turns the source's hold for the owner on or off; the owner is only an
    // identity and is never dereferenced.
    virtual void setActive(bool active, Source source, const void* owner) = 0;
};

class NullIdleSystemSleepHold final : public IdleSystemSleepHold {
public:
    void setActive(bool, Source, const void*) override {}
};
