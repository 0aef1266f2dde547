/*
 * Maps a hot key failure to the fixed word written in log lines; a value outside the four
 * enumerators falls through to a null string.
 */
#include "platform/hotkeys/GlobalHotKeys.h"

using namespace Qt::Literals::StringLiterals;

QString globalHotKeyFailureRawText(GlobalHotKeys::Failure failure) {
    switch (failure) {
    case GlobalHotKeys::Failure::noServer: return u"no_server"_s;
    case GlobalHotKeys::Failure::unknownKey: return u"unknown_key"_s;
    case GlobalHotKeys::Failure::alreadyRegistered: return u"already_registered"_s;
    case GlobalHotKeys::Failure::heldByAnotherClient: return u"held_by_another_client"_s;
    }
    return {};
}
