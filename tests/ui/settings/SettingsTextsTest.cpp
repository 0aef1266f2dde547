#include "ui/support/NamedKeyTexts.h"

#include <gtest/gtest.h>

// A user must never see a bare key: every snake_case or dotted key of the
// settings page's texts carries its English text.
TEST(SettingsTexts, everyNamedKeyHasAnEnglishText) {
    QStringList headers;
    for (const char* header : {"SettingsSectionTexts.h", "StorageSectionTexts.h", "StorageCategoryTexts.h",
                               "MeetingRecordingSettingsTexts.h", "SupportSettingsTexts.h",
                               "TextServicesSettingsTexts.h", "../speechmodels/ModelCardTexts.h",
                               "../speechmodels/ModelLanguagesTexts.h", "../speechmodels/ModelSectionTexts.h"})
        headers.append(QStringLiteral(MURMUR_SOURCE_DIR "/src/ui/settings/") + QString::fromLatin1(header));
    expectEveryNamedKeyHasAnEnglishText(headers);
}
