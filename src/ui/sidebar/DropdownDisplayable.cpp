#include "ui/sidebar/DropdownDisplayable.h"

#include "recognition/catalog/TranscriptionMode.h"
#include "ui/design/ThemeManager.h"

std::vector<AppTheme> DropdownDisplayable<AppTheme>::allCases() {
    return {AppTheme::system, AppTheme::light, AppTheme::dark};
}

QString DropdownDisplayable<AppTheme>::rawValue(AppTheme option) {
    return appThemeRawText(option);
}

QString DropdownDisplayable<AppTheme>::displayName(AppTheme option) {
    return appThemeDisplayText(option);
}

std::vector<TranscriptionMode> DropdownDisplayable<TranscriptionMode>::allCases() {
    return allTranscriptionModes();
}

QString DropdownDisplayable<TranscriptionMode>::rawValue(TranscriptionMode option) {
    return transcriptionModeRawText(option);
}

QString DropdownDisplayable<TranscriptionMode>::displayName(TranscriptionMode option) {
    return transcriptionModeDisplayName(option);
}
