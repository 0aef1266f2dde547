#pragma once

#include "library/record/MessageSourceType.h"
#include "library/storage/migration/LegacyAudioRelinkItem.h"

#include <QList>
#include <QMap>
#include <QString>

// Audio subfolder of each note source inside the library's "Audio" folder.
using AudioSubfolderTable = QMap<MessageSourceType, QString>;

// Everything the relink pass needs, copied on the GUI thread so that the pass
// can run elsewhere without the store.
struct LegacyAudioRelinkPlan {
    // In note-list order.
    QList<LegacyAudioRelinkItem> items;
    // The library folder when the plan was made.
    QString targetDir;
    QString home;
    // The earlier edition's container (H/Library/Containers/…).
    QString containerPath;
    AudioSubfolderTable audioSubfolders;

    bool operator==(const LegacyAudioRelinkPlan&) const = default;
};
