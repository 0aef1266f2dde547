#pragma once

#include "core/LocalizedText.h"

#include <QString>
#include <QStringView>

#include <optional>

// Whole days a note stays in the Recycle Bin before it is deleted for ever;
// the page counts down the same days.
inline constexpr int kRecycleBinRetentionDays = 30;

// What the Recycle Bin page is told about a deletion for ever.
enum class PermanentDeletionOutcome { deleted, cleanupPending, unchanged };

// "deleted", "cleanupPending", "unchanged".
QString permanentDeletionOutcomeRawText(PermanentDeletionOutcome outcome);
std::optional<PermanentDeletionOutcome> permanentDeletionOutcomeFromRaw(QStringView raw);

inline constexpr LocalizedText kPermanentDeletionCleanupPendingText{
    "PermanentDeletion", "Deletion is saved. Murmurscribe will retry removing the recording automatically."};
inline constexpr LocalizedText kPermanentDeletionUnchangedText{
    "PermanentDeletion", "The action could not be completed. The item and its recording were left unchanged."};

// The notice the page shows; none for a deletion that went through.
std::optional<QString> permanentDeletionOutcomeUserText(PermanentDeletionOutcome outcome);
