/*
 * Names each insertion status by its case; cancelled leaves the switch for the final return, which
 * therefore also covers a value outside the enum.
 */
#include "voicetyping/VoiceTypingTextInserter.h"

using namespace Qt::Literals::StringLiterals;

QString rawText(VoiceTypingInsertionResult::Status status) {
    switch (status) {
    case VoiceTypingInsertionResult::Status::inserted:
        return u"inserted"_s;
    case VoiceTypingInsertionResult::Status::copiedButCouldNotPaste:
        return u"copiedButCouldNotPaste"_s;
    case VoiceTypingInsertionResult::Status::cancelled:
        break;
    }
    return u"cancelled"_s;
}
