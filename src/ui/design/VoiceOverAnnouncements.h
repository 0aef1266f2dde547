#pragma once

#include "library/status/MessageTranscriptionStatus.h"
#include "platform/accessibility/Announcer.h"

#include <QHash>
#include <QString>

#include <optional>

struct ModelInstallationState;

// Spoken feedback for things that happen without a focus change. GUI thread.

// The one way any window asks the screen reader to speak: the text trimmed,
// posted only while a screen reader runs and when something is left of it.
void announceForVoiceOver(Announcer& announcer, const QString& text, AnnouncementPriority priority);

// What a finished transcription says: "Transcription finished" only for a
// note with something to read, the failure with its detail, or that no
// speech was found.
std::optional<QString> transcriptionOutcomeText(MessageTranscriptionStatus status,
                                                const std::optional<QString>& failureDetail,
                                                bool hasSpeakableText);
// "2 of 3 files imported", only for batches of 2 to 5 files and a count
// within the batch.
std::optional<QString> importProgressText(int done, int total);
// For the transcript page, which posts it with high priority.
QString speakerIdentificationAnnouncementText(bool succeeded, const std::optional<QString>& failureDetail);

// The progress decile a download report falls in, and whether it is one to
// announce: 10 % to 90 %, each when first reached after an earlier report.
struct ModelDownloadProgressBucket {
    int decile = 0;
    bool announce = false;
    bool operator==(const ModelDownloadProgressBucket&) const = default;
};
// None for a fraction that is not a finite number, which no decile holds.
std::optional<ModelDownloadProgressBucket> modelDownloadProgressBucket(int previousDecile, bool hasPreviousDecile,
                                                                       double fraction);

// Announces the downloads of speech models as their cards report them: the
// deciles reached, a failure and, for a model seen downloading, its
// installation. Keeps the last decile of each model by display name, so two
// cards of one model announce each decile once. One for the process, owned
// by the composition root; GUI thread.
class ModelDownloadAnnouncer {
public:
    explicit ModelDownloadAnnouncer(Announcer& announcer);

    void announceModelDownloadEvent(const ModelInstallationState& state, const QString& modelName);

private:
    Announcer& m_announcer;
    QHash<QString, int> m_announcedDeciles;
};
