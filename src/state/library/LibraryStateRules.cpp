// Rules the library store, the import flow, the Recycle Bin and the video
// relink ask the app-wide state. GUI thread only.
#include "state/library/LibraryState.h"

#include "state/VirevidState.h"
#include "state/TranscriptMediaRecoveryError.h"

#include "import/MediaDurationRules.h"
#include "library/LibraryLifecycle.h"
#include "library/receipts/OriginalVideoSourceIdentity.h"
#include "library/record/Message.h"
#include "platform/workspace/Workspace.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Answers separate questions for other parts of the app: how long a save may be put off, whether a
// note is marked as permanently deleted, which folder to show, and whether a picked video belongs
// to a transcript. The relink check carries most of the logic; it accepts by returning and rejects
// by throwing, weighing duration first, then tracks and shape, and the file name last.
constexpr const char* kRelinkMismatchKey = "video_relink_identity_mismatch";
constexpr const char* kRelinkMismatchText = "The selected video does not match this transcript.";
// The three mismatches share one key and text, so only the code tells a caller which check failed.
constexpr int kDurationMismatch = 15;
constexpr int kTrackOrShapeMismatch = 16;
constexpr int kNameMismatch = 17;

// Two shapes agree when both heights are known and positive and the aspect
// ratios differ by at most 0.02; without all four sizes only the tracks decide.
bool shapesAgree(const OriginalVideoSourceIdentity& stored, const OriginalVideoSourceIdentity& picked) {
    if (!stored.pixelWidth || !stored.pixelHeight || !picked.pixelWidth || !picked.pixelHeight)
        return true;
    // Keeps a zero height out of the divisions below.
    if (*stored.pixelHeight <= 0 || *picked.pixelHeight <= 0)
        return true;
    const double storedRatio = double(*stored.pixelWidth) / double(*stored.pixelHeight);
    const double pickedRatio = double(*picked.pixelWidth) / double(*picked.pixelHeight);
    // For example, 1366x768 (1.779) agrees with 1920x1080 (1.778), while 640x480 (1.333) does not.
    return std::abs(storedRatio - pickedRatio) <= 0.02;
}

// Drops the directory and only the last suffix: "talk.v2.mp4" becomes "talk.v2".
QString baseNameOf(const QString& name) {
    return QFileInfo(name).completeBaseName();
}

} // namespace

// Times are seconds on one clock. With a window begun at 10.0, a request at 11.5 for 1.0 more is
// capped at 12.0 and waits 0.5; once the window has passed, the answer is 0. A negative request
// counts as 0.
double LibraryState::coalescedSaveDelay(double now, double windowStartedAt, double requestedSeconds) {
    // A stream of requests still saves this long after its first one.
    constexpr double longestWindowSeconds = 2.0;
    const double target = std::min(now + std::max(requestedSeconds, 0.0), windowStartedAt + longestWindowSeconds);
    return std::max(target - now, 0.0);
}

bool LibraryState::hasPermanentDeletionMarker(const Message& note) const {
    return m_services.library.hasPermanentDeletionMarker(note);
}

void LibraryState::revealStorageFolder(MessageFilterOption filter) {
    const std::optional<MessageSourceType> source = messageFilterOptionSourceType(filter);
    if (!source)
        return;
    const std::optional<QString> folder = m_services.library.storageDirectory(*source);
    if (!folder)
        return;
    // Best effort: the file manager reports a folder it cannot show. What
    // is created holds the user's recordings, so it is private to the user.
    if (!QFileInfo::exists(*folder)) {
        const QStringList parts = QDir::cleanPath(*folder).split(u'/', Qt::SkipEmptyParts);
        QString path;
        for (const QString& part : parts) {
            // Walks down from the root, one level at a time. Levels that already exist make mkdir
            // fail harmlessly and keep their permissions; only new ones get 0700.
            path += u'/' + part;
            ::mkdir(QFile::encodeName(path).constData(), 0700);
        }
    }
    m_services.workspace.openFolder(*folder);
}

TranscriptMediaRecoveryError LibraryState::makeTranscriptMediaRecoveryError(int code, const char* localizationKey,
                                                                           const char* englishDefault) {
    return TranscriptMediaRecoveryError(code, localizationKey, englishDefault);
}

void LibraryState::verifyVideoRelinkIdentity(const OriginalVideoSourceIdentity& picked, const Message& note,
                                             bool allowsUnverifiedMatch) {
    const std::optional<OriginalVideoSourceIdentity>& stored = note.originalVideoSourceIdentity();
    std::optional<double> knownDuration;
    // The first source present wins: the stored identity, then the cached audio duration, then the
    // end of the timed lines.
    if (stored)
        knownDuration = stored->duration;
    else if (note.cachedAudioDuration())
        knownDuration = note.cachedAudioDuration();
    else if (note.timestampedText())
        knownDuration = timestampedTextDuration(*note.timestampedText());

    // Applies even when allowsUnverifiedMatch is set: that flag excuses missing evidence, not a
    // contradicting duration.
    if (knownDuration && !durationsAgree(*knownDuration, picked.duration))
        throw makeTranscriptMediaRecoveryError(kDurationMismatch, kRelinkMismatchKey, kRelinkMismatchText);

    // With a stored identity the file name is not compared, so a renamed copy of the video still
    // passes.
    if (stored) {
        if (stored->videoTrackCount != picked.videoTrackCount || stored->audioTrackCount != picked.audioTrackCount ||
            !shapesAgree(*stored, picked))
            throw makeTranscriptMediaRecoveryError(kTrackOrShapeMismatch, kRelinkMismatchKey, kRelinkMismatchText);
        return;
    }
    // A duration known here has already agreed, which is enough without a stored identity.
    if (allowsUnverifiedMatch || knownDuration)
        return;
    const std::optional<QString> storedName = note.originalVideoFilename();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A note without a stored name is rejected. Case and the last suffix are ignored, so
    // "Talk.MP4" matches "talk.mov".
    if (!storedName || collator.compare(baseNameOf(*storedName), baseNameOf(picked.filename)) != 0)
        throw makeTranscriptMediaRecoveryError(kNameMismatch, kRelinkMismatchKey, kRelinkMismatchText);
}
