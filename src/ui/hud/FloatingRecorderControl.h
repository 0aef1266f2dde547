#pragma once

// The floating recorder panel as the quit path closes it.
class FloatingRecorderControl {
public:
    virtual ~FloatingRecorderControl() = default;
    virtual void closeWindow() = 0;
};

class NullFloatingRecorderControl final : public FloatingRecorderControl {
public:
    void closeWindow() override {}
};
