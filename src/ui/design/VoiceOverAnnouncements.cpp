/*
 * Chooses the sentences a screen reader speaks and posts them through announceForVoiceOver, which
 * drops blank text. The text functions keep no state; those returning an optional give none when
 * an event is not worth speaking. ModelDownloadAnnouncer adds the memory: it passes the decile
 * recorded for a model to modelDownloadProgressBucket, stores the new one and speaks when the
 * bucket says so. An entry in its table also means that the model has been seen downloading, which
 * decides whether its installation is announced.
 */
#include "ui/design/VoiceOverAnnouncements.h"

#include "models/ModelCatalogue.h"
#include "text/TextCharacters.h"
#include "ui/design/AccessibilityTexts.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The headline, and ". " with the detail when the detail has more than blanks.
QString withDetail(const QString& headline, const std::optional<QString>& detail) {
    // A missing detail and one of only blanks both end as an empty view, so neither leaves a stray
    // ". " after the headline.
    const QStringView trimmedDetail = detail ? trimmedWhitespace(*detail) : QStringView();
    if (trimmedDetail.isEmpty())
        return headline;
    return headline + u". "_s + trimmedDetail.toString();
}

} // namespace

void announceForVoiceOver(Announcer& announcer, const QString& text, AnnouncementPriority priority) {
    const QString trimmed = trimmedWhitespace(text).toString();
    if (!announcer.isScreenReaderRunning() || trimmed.isEmpty())
        return;
    announcer.post(trimmed, priority);
}

std::optional<QString> transcriptionOutcomeText(MessageTranscriptionStatus status,
                                                const std::optional<QString>& failureDetail,
                                                bool hasSpeakableText) {
    switch (status) {
    case MessageTranscriptionStatus::normal:
        if (!hasSpeakableText)
            return std::nullopt;
        return kTranscriptionFinishedAnnouncement.text();
    case MessageTranscriptionStatus::failed:
        return withDetail(kTranscriptionFailedAnnouncement.text(), failureDetail);
    case MessageTranscriptionStatus::noSpeech:
        return kNoSpeechAnnouncement.text();
    }
    return std::nullopt;
}

std::optional<QString> importProgressText(int done, int total) {
    if (total < 2 || total > 5 || done < 1 || done > total)
        return std::nullopt;
    return kImportProgressAnnouncement.text(total).arg(done);
}

QString speakerIdentificationAnnouncementText(bool succeeded, const std::optional<QString>& failureDetail) {
    if (succeeded)
        return kSpeakersIdentifiedAnnouncement.text();
    return withDetail(kSpeakerIdentificationFailedText.text(), failureDetail);
}

std::optional<ModelDownloadProgressBucket> modelDownloadProgressBucket(int previousDecile, bool hasPreviousDecile,
                                                                       double fraction) {
    // Has to come before the arithmetic: NaN would pass through the comparison and std::min below,
    // and converting it to int is undefined.
    if (!std::isfinite(fraction))
        return std::nullopt;
    // Truncated, not rounded: 0.37 gives 3.7 and decile 3. Negative fractions count as 0 and those
    // above 1 as 10.
    const double tenths = fraction <= 0 ? 0 : std::min(fraction, 1.0) * 10;
    const int reached = static_cast<int>(std::trunc(tenths));
    const int decile = std::clamp(reached, 0, 10);
    // A first report is only recorded: 0.35 stores 3 silently, then 0.42 gives 4 and is announced.
    // A jump from 4 to 7 announces 7 alone. Decile 10 is stored but not announced.
    const bool announce = hasPreviousDecile && reached >= 1 && reached <= 9 && previousDecile < decile;
    return ModelDownloadProgressBucket{decile, announce};
}

ModelDownloadAnnouncer::ModelDownloadAnnouncer(Announcer& announcer) : m_announcer(announcer) {}

void ModelDownloadAnnouncer::announceModelDownloadEvent(const ModelInstallationState& state, const QString& modelName) {
    using Kind = ModelInstallationState::Kind;
    switch (state.kind) {
    case Kind::downloading: {
        const auto recorded = m_announcedDeciles.constFind(modelName);
        const bool hasRecorded = recorded != m_announcedDeciles.cend();
        // A report that is not a number is outside the download service's
        // contract: it neither moves the decile nor speaks.
        const std::optional<ModelDownloadProgressBucket> bucket =
            modelDownloadProgressBucket(hasRecorded ? *recorded : 0, hasRecorded, state.progress);
        if (!bucket)
            return;
        // Stored even when nothing is spoken, since the next report is compared with it. The
        // insertion may invalidate the iterator read above, so that must not be used from here on.
        m_announcedDeciles.insert(modelName, bucket->decile);
        if (!bucket->announce)
            return;
        // The locale asked now, so a change of language is followed.
        const QLocale locale;
        const QString percentage = locale.toString(bucket->decile * 10) + locale.percent();
        announceForVoiceOver(m_announcer, kModelDownloadProgressAnnouncement.text().arg(modelName, percentage),
                             AnnouncementPriority::medium);
        return;
    }
    case Kind::failed:
        // Forgotten, so a retry begins like a first download and its first report is silent.
        m_announcedDeciles.remove(modelName);
        announceForVoiceOver(m_announcer, kModelDownloadFailedAnnouncement.text(), AnnouncementPriority::high);
        return;
    case Kind::notInstalled:
        m_announcedDeciles.remove(modelName);
        return;
    // The entry stays, so an installation that follows these steps still counts as one seen
    // downloading.
    case Kind::extracting:
    case Kind::verifying:
        return;
    // Removing the entry is also the test: a second card reporting the same installation finds
    // none and stays silent.
    case Kind::installed:
        // Only a model seen downloading in this run: one already installed
        // when its card appears is no news.
        if (m_announcedDeciles.remove(modelName) > 0)
            announceForVoiceOver(m_announcer, kModelInstalledAnnouncement.text(), AnnouncementPriority::high);
        return;
    }
}
