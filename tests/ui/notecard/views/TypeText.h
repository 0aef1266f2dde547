#pragma once

#include <QString>
#include <QTest>
#include <QWindow>

// Types an ASCII text into the window's focus item, key by key (QtTest's
// keyClicks takes widgets only).
inline void typeText(QWindow* window, const QString& text) {
    for (const QChar character : text)
        QTest::keyClick(window, character.toLatin1());
}
