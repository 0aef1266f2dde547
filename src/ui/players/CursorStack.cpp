/*
 * Forwards pushes and pops to Qt's application-wide override cursors; the shared object keeps no
 * state of its own.
 */
#include "ui/players/CursorStack.h"

#include <QCursor>
#include <QGuiApplication>

void OverrideCursorStack::push(Qt::CursorShape shape) {
    QGuiApplication::setOverrideCursor(QCursor(shape));
}

void OverrideCursorStack::pop() {
    QGuiApplication::restoreOverrideCursor();
}

OverrideCursorStack& OverrideCursorStack::shared() {
    static OverrideCursorStack stack;
    return stack;
}
