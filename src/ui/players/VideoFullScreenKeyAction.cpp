
/*
 * Maps a key and its modifiers to a player action; only the arrows look at the modifiers.
 */
#include "ui/players/VideoFullScreenKeyAction.h"

VideoFullScreenKeyAction videoFullScreenKeyAction(int key, Qt::KeyboardModifiers modifiers) {
    using Kind = VideoFullScreenKeyAction::Kind;
    switch (key) {
    case Qt::Key_Space:
        return {Kind::togglePlayPause, 0};
    case Qt::Key_Escape:
        return {Kind::exit, 0};
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Ctrl stands where Command does; Meta is the Super key.
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return {};
        // The distances are not symmetric: Shift with Left gives -15 and with Right 30, without
        // Shift -5 and 15.
        const bool larger = modifiers.testFlag(Qt::ShiftModifier);
        if (key == Qt::Key_Left)
            return {Kind::skip, larger ? -15.0 : -5.0};
        return {Kind::skip, larger ? 30.0 : 15.0};
    }
    default:
        // The default action is none, so handled() is false and the key is passed on.
        return {};
    }
}
