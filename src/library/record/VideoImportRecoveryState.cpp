/*
 * Maps video import recovery states to their raw text and back. Reading compares the input with
 * the text of each listed state, so the switch is the one place for spellings and the list decides
 * which can be read.
 */
#include "library/record/VideoImportRecoveryState.h"

#include "core/RawText.h"

using namespace Qt::Literals::StringLiterals;

QString videoImportRecoveryStateRawText(VideoImportRecoveryState value) {
    switch (value) {
    case VideoImportRecoveryState::active: return u"active"_s;
    case VideoImportRecoveryState::retryAvailable: return u"retryAvailable"_s;
    case VideoImportRecoveryState::sourceUnavailable: return u"sourceUnavailable"_s;
    case VideoImportRecoveryState::failed: return u"failed"_s;
    }
    // Only a value outside the enumerators gets here and yields a null string.
    return {};
}

std::optional<VideoImportRecoveryState> videoImportRecoveryStateFromRaw(QStringView raw) {
    return valueFromRawText<VideoImportRecoveryState>(allVideoImportRecoveryStates(),
                                                      raw, videoImportRecoveryStateRawText);
}

const std::vector<VideoImportRecoveryState>& allVideoImportRecoveryStates() {
    // One shared list, created on the first call; a state left out of it could be written but not
    // read back.
    static const std::vector<VideoImportRecoveryState> values{
        VideoImportRecoveryState::active,
        VideoImportRecoveryState::retryAvailable,
        VideoImportRecoveryState::sourceUnavailable,
        VideoImportRecoveryState::failed,
    };
    return values;
}
