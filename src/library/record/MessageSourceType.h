#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// Where a note came from; also chooses the folder of the note's audio.
enum class MessageSourceType { fnQuick, recorded, imported, meeting };

QString messageSourceTypeRawText(MessageSourceType value);
std::optional<MessageSourceType> messageSourceTypeFromRaw(QStringView raw);
// In declaration order.
const std::vector<MessageSourceType>& allMessageSourceTypes();

// "Quick", "Recorded", "Imported", "Meetings".
QString messageSourceTypeAudioSubfolder(MessageSourceType source);

inline size_t qHash(MessageSourceType value, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(value), seed);
}
