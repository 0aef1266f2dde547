#include "library/record/VideoImportRecoveryState.h"

using namespace Qt::Literals::StringLiterals;

QString videoImportRecoveryStateRawText(VideoImportRecoveryState value) {
    switch (value) {
    case VideoImportRecoveryState::active: return u"active"_s;
    case VideoImportRecoveryState::retryAvailable: return u"retryAvailable"_s;
    case VideoImportRecoveryState::sourceUnavailable: return u"sourceUnavailable"_s;
    case VideoImportRecoveryState::failed: return u"failed"_s;
    }
    return {};
}

std::optional<VideoImportRecoveryState> videoImportRecoveryStateFromRaw(QStringView raw) {
    for (const VideoImportRecoveryState value : allVideoImportRecoveryStates()) {
        if (raw == videoImportRecoveryStateRawText(value))
            return value;
    }
    return std::nullopt;
}

const std::vector<VideoImportRecoveryState>& allVideoImportRecoveryStates() {
    static const std::vector<VideoImportRecoveryState> values{
        VideoImportRecoveryState::active,
        VideoImportRecoveryState::retryAvailable,
        VideoImportRecoveryState::sourceUnavailable,
        VideoImportRecoveryState::failed,
    };
    return values;
}
