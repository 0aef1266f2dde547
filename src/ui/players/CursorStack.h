#pragma once

#include <Qt>

// The application's stack of pointer cursors: the top one shows wherever
// the pointer is in the program's windows. Every push is undone by exactly
// one pop. GUI thread.
class CursorStack {
public:
    virtual ~CursorStack() = default;
    virtual void push(Qt::CursorShape shape) = 0;
    virtual void pop() = 0;
};

// The stack of QGuiApplication's override cursors.
class OverrideCursorStack final : public CursorStack {
public:
    void push(Qt::CursorShape shape) override;
    void pop() override;
    static OverrideCursorStack& shared();
};
