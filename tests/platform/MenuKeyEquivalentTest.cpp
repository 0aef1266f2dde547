/*
 * Feeds menuKeySequence a table of menu characters with Carbon modifier bits and compares each
 * result with the expected QKeySequence. An empty sequence is the answer for input that names no
 * single key.
 */
#include "platform/statusitem/MenuKeyEquivalent.h"

#include "platform/hotkeys/CarbonKeyCodes.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(MenuKeyEquivalent, mapsMenuCharactersAndModifiersToQtKeys) {
    using namespace CarbonModifier;
    struct Case {
        QString equivalent;
        quint32 modifiers;
        QKeySequence expected;
    };
    // Command and control both end up as Qt::CTRL, so the result no longer tells them apart.
    // Function keys follow the character code: 0xF704 is F1, and 0xF717 lies 19 further on, which
    // gives F20. The rows without a key still carry command, to show that a modifier alone yields
    // an empty sequence and not a bare Ctrl.
    const Case cases[] = {
        {u"q"_s, command, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {u"0"_s, command | shift, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0)},
        {u","_s, option | control, QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_Comma)},
        // An upper-case letter is the shifted key.
        {u"Q"_s, command, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q)},
        // Bits other than the four modifiers are ignored.
        {u"c"_s, command | 0x1, QKeySequence(Qt::CTRL | Qt::Key_C)},
        {QString(QChar(0xF700)), command, QKeySequence(Qt::CTRL | Qt::Key_Up)},
        {QString(QChar(0xF701)), 0, QKeySequence(Qt::Key_Down)},
        {QString(QChar(0xF702)), 0, QKeySequence(Qt::Key_Left)},
        {QString(QChar(0xF703)), 0, QKeySequence(Qt::Key_Right)},
        {QString(QChar(0xF704)), 0, QKeySequence(Qt::Key_F1)},
        {QString(QChar(0xF717)), shift, QKeySequence(Qt::SHIFT | Qt::Key_F20)},
        {QString(QChar(0xF728)), 0, QKeySequence(Qt::Key_Delete)},
        {u"\r"_s, command, QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {u"\t"_s, option, QKeySequence(Qt::ALT | Qt::Key_Tab)},
        {u" "_s, control, QKeySequence(Qt::CTRL | Qt::Key_Space)},
        {QString(QChar(0x08)), command, QKeySequence(Qt::CTRL | Qt::Key_Backspace)},
        {QString(QChar(0x1B)), 0, QKeySequence(Qt::Key_Escape)},
        {u""_s, command, QKeySequence()},
        {u"ab"_s, command, QKeySequence()},
        // A function-key character without a key, and a bare control character.
        {QString(QChar(0xF7FF)), command, QKeySequence()},
        {QString(QChar(0x01)), command, QKeySequence()},
    };
    for (const Case& c : cases) {
        // Several characters are unprintable, so a failure is labelled with their UTF-8 bytes in
        // hex: "Q" shows as 51, 0xF700 as ef9c80.
        SCOPED_TRACE(c.equivalent.toUtf8().toHex().toStdString());
        EXPECT_EQ(menuKeySequence(c.equivalent, c.modifiers), c.expected);
    }
}
