/*
 * Sorts notes into storage categories and ties each category to a raw text and a home-list filter.
 * A note's category follows from its source type, and only imported notes need a second look, for
 * video. The list of all categories also feeds the lookup from raw text, so both use the same set
 * and the same spellings.
 */
#include "state/ManagedAudioStorageCategory.h"

#include "core/RawText.h"
#include "library/record/Message.h"
#include "library/record/MessageVideo.h"

using namespace Qt::Literals::StringLiterals;

QString managedAudioStorageCategoryRawText(ManagedAudioStorageCategory category) {
    switch (category) {
    case ManagedAudioStorageCategory::recorded:
        return u"recorded"_s;
    case ManagedAudioStorageCategory::meeting:
        return u"meeting"_s;
    case ManagedAudioStorageCategory::importedAudio:
        return u"importedAudio"_s;
    case ManagedAudioStorageCategory::videoExtractedAudio:
        return u"videoExtractedAudio"_s;
    }
    // Q_UNREACHABLE makes any value outside the enumerators undefined behaviour, so never cast an
    // unchecked integer to the category.
    Q_UNREACHABLE();
    return {};
}

std::optional<ManagedAudioStorageCategory> managedAudioStorageCategoryFromRaw(QStringView raw) {
    return valueFromRawText<ManagedAudioStorageCategory>(allManagedAudioStorageCategories(),
                                                         raw, managedAudioStorageCategoryRawText);
}

// Built on the first call and then shared by reference; a new category has to be added here by
// hand.
const std::vector<ManagedAudioStorageCategory>& allManagedAudioStorageCategories() {
    static const std::vector<ManagedAudioStorageCategory> all{
        ManagedAudioStorageCategory::recorded, ManagedAudioStorageCategory::meeting,
        ManagedAudioStorageCategory::importedAudio, ManagedAudioStorageCategory::videoExtractedAudio};
    return all;
}

std::optional<ManagedAudioStorageCategory> managedAudioStorageCategory(const Message& note) {
    switch (note.sourceType()) {
    case MessageSourceType::fnQuick:
        return std::nullopt;
    case MessageSourceType::recorded:
        return ManagedAudioStorageCategory::recorded;
    case MessageSourceType::meeting:
        return ManagedAudioStorageCategory::meeting;
    case MessageSourceType::imported:
        // Video is tested for imported notes alone: a recorded note stays under recorded whatever
        // isVideoSource would say of it.
        return isVideoSource(note) ? ManagedAudioStorageCategory::videoExtractedAudio
                                   : ManagedAudioStorageCategory::importedAudio;
    }
    Q_UNREACHABLE();
    return std::nullopt;
}

// Not reversible: importedAudio and videoExtractedAudio both leave the switch and return imported.
MessageFilterOption managedAudioStorageCategoryFilter(ManagedAudioStorageCategory category) {
    switch (category) {
    case ManagedAudioStorageCategory::recorded:
        return MessageFilterOption::recorded;
    case ManagedAudioStorageCategory::meeting:
        return MessageFilterOption::meeting;
    case ManagedAudioStorageCategory::importedAudio:
    case ManagedAudioStorageCategory::videoExtractedAudio:
        break;
    }
    return MessageFilterOption::imported;
}
