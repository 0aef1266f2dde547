#pragma once

#include "library/record/MessageSourceType.h"

#include <QString>
#include <QUuid>

#include <optional>

// A note whose audio still lies in the earlier edition's container, as it
// was when the relink plan was made.
struct LegacyAudioRelinkItem {
    QUuid messageID;
    // Selects the audio subfolder of the copy.
    MessageSourceType sourceType = MessageSourceType::fnQuick;
    // The note's stored audio location at planning time; the copy is applied
    // only while the note still holds exactly this text.
    QString storedAudioURLString;
    // Video sources only.
    std::optional<QString> thumbnailFilename;

    bool operator==(const LegacyAudioRelinkItem&) const = default;
};
