#pragma once

#include "state/MessageFilterOption.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <vector>

class Message;

// The category under which the storage overview counts a note's stored
// audio. Voice-typing notes belong to none.
enum class ManagedAudioStorageCategory { recorded, meeting, importedAudio, videoExtractedAudio };

// The case name: "recorded", "meeting", "importedAudio", "videoExtractedAudio".
QString managedAudioStorageCategoryRawText(ManagedAudioStorageCategory category);
std::optional<ManagedAudioStorageCategory> managedAudioStorageCategoryFromRaw(QStringView raw);
// In declaration order.
const std::vector<ManagedAudioStorageCategory>& allManagedAudioStorageCategories();

// None for a voice-typing note; an imported note counts as video-extracted
// audio when it has an original video reference or bookmark.
std::optional<ManagedAudioStorageCategory> managedAudioStorageCategory(const Message& note);
// The home list's filter that shows the category's notes, whose source type
// owns its folder: both imported categories share the imported filter.
MessageFilterOption managedAudioStorageCategoryFilter(ManagedAudioStorageCategory category);

inline std::size_t qHash(ManagedAudioStorageCategory category, std::size_t seed = 0) noexcept {
    return qHash(managedAudioStorageCategoryRawText(category), seed);
}
