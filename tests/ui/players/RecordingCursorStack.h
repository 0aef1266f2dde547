#pragma once

#include "ui/players/CursorStack.h"

#include <QList>

#include <gtest/gtest.h>

// The cursor stack as the pointer would show it, and every push and pop it
// saw; a pop without its push fails the test.
class RecordingCursorStack final : public CursorStack {
public:
    void push(Qt::CursorShape shape) override {
        stack.append(shape);
        ++pushes;
    }
    void pop() override {
        ASSERT_FALSE(stack.isEmpty()) << "a pop without its push";
        stack.removeLast();
        ++pops;
    }
    QList<Qt::CursorShape> stack;
    int pushes = 0;
    int pops = 0;
};
