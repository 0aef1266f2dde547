#pragma once

#include "state/library/LibraryContext.h"

#include <QCoro/QCoroTask>

// Brings the earlier edition's preferences into the settings once, and
// relinks notes whose audio still lies in its container to copies in the
// library. GUI thread; the copies run on a worker of their own.
class LegacyEditionMigration {
public:
    explicit LegacyEditionMigration(LibraryContext context);

    // Settings keys that already have a value keep it.
    void migrateLegacyEditionDefaults();
    // At most TranscriptStorage::legacyAudioRelinkLimit files per run; the
    // rest are taken by later runs. A failed save puts the references back.
    // Never throws.
    QCoro::Task<> applyLegacyAudioRelink();

private:
    LibraryContext m_context;
};
