/*
 * Holds the decisions of a relink, apart from its dialogs and saving. The chosen file's probe
 * becomes an identity, which judgeRelinkCandidate weighs against the note: duration first, then
 * the stored identity, then name and size, from the strictest test to those the user may overrule.
 * The other functions build the URL string to store and the shape and log line of loaded metadata.
 * Nothing here keeps state between calls.
 */
#include "ui/video/VideoRelinkRules.h"

#include "core/FileURLBytes.h"
#include "import/MediaDurationRules.h"
#include "import/VideoProbe.h"
#include "library/record/Message.h"
#include "platform/media/VideoMedia.h"
#include "ui/players/MinuteClockFormat.h"

#include <QFileInfo>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// A share of the stored size: for 1,000,000 bytes, 1,020,000 still passes and 1,020,001 counts as
// changed.
constexpr double kSizeTolerance = 0.02;

bool sameFileName(const QString& chosen, const QString& reference) {
    // Case-insensitive and blind to how the accents were composed, as the
    // file managers that renamed the file show names.
    return QString::compare(chosen.normalized(QString::NormalizationForm_C),
                            reference.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive) == 0;
}

// Zero and negative sizes count as unknown, which also keeps the division in judgeRelinkCandidate
// away from zero.
bool hasUsableSize(const std::optional<qint64>& size) {
    return size && *size >= 1;
}

} // namespace

OriginalVideoSourceIdentity relinkCandidateIdentity(const QUrl& chosen, const VideoUtils::VideoProbe& probe) {
    OriginalVideoSourceIdentity identity;
    identity.filename = QFileInfo(QFile::decodeName(fileSystemPathOf(chosen))).fileName();
    identity.fileSize = probe.fileSize;
    identity.duration = probe.duration;
    identity.videoTrackCount = probe.videoTrackCount;
    identity.audioTrackCount = probe.audioTrackCount;
    identity.pixelWidth = probe.pixelWidth;
    identity.pixelHeight = probe.pixelHeight;
    return identity;
}

// Prefers the cached audio duration and falls back to the end of the timestamped text; an unusable
// value counts as missing.
std::optional<double> relinkReferenceDuration(const Message& note) {
    if (const std::optional<double>& cached = note.cachedAudioDuration(); cached && std::isfinite(*cached) && *cached > 0)
        return *cached;
    if (!note.timestampedText())
        return std::nullopt;
    const std::optional<double> end = timestampedTextDuration(*note.timestampedText());
    if (end && std::isfinite(*end) && *end > 0)
        return end;
    return std::nullopt;
}

RelinkCandidateVerdict judgeRelinkCandidate(const Message& note, const OriginalVideoSourceIdentity& candidate) {
    const std::optional<OriginalVideoSourceIdentity>& stored = note.originalVideoSourceIdentity();
    const std::optional<double> reference = stored ? std::optional<double>(stored->duration)
                                                   : relinkReferenceDuration(note);
    // Without a duration to compare, the file can be neither matched nor ruled out, so the user is
    // asked.
    if (!reference)
        return RelinkCandidateVerdict::confirmUnverified;
    if (!durationsAgree(*reference, candidate.duration))
        return RelinkCandidateVerdict::identityMismatch;
    if (stored && !stored->matchesRelinkCandidate(candidate))
        return RelinkCandidateVerdict::identityMismatch;

    const std::optional<QString> referenceName = stored ? std::optional<QString>(stored->filename)
                                                        : note.originalVideoFilename();
    // A missing reference name is no difference. Size is compared only with a stored identity, so
    // without one the name alone can call for a question.
    const bool nameDiffers = referenceName && !sameFileName(candidate.filename, *referenceName);
    bool sizeDiffers = false;
    if (stored && hasUsableSize(stored->fileSize) && hasUsableSize(candidate.fileSize)) {
        const double difference = std::abs(static_cast<double>(*candidate.fileSize - *stored->fileSize));
        sizeDiffers = difference / static_cast<double>(*stored->fileSize) > kSizeTolerance;
    }
    return nameDiffers || sizeDiffers ? RelinkCandidateVerdict::confirmChanged : RelinkCandidateVerdict::link;
}

QString relinkedVideoURLString(const QUrl& chosen) {
    // The fully encoded path is plain ASCII, so toLatin1 loses nothing and the decoding yields the
    // path's exact bytes.
    const QByteArray path = chosen.isLocalFile() ? fileSystemPathOf(chosen)
                                                 : QByteArray::fromPercentEncoding(chosen.path(QUrl::FullyEncoded).toLatin1());
    return fileURLFromFileSystemPath(path).toString(QUrl::FullyEncoded);
}

double displayAspectRatio(const VideoStreamFacts& facts) {
    constexpr double fallback = 16.0 / 9.0;
    if (facts.videoTrackCount < 1)
        return fallback;
    const auto& [a, b, c, d] = facts.displayTransform;
    // Applies the transform to the frame size. For 1920x1080 with a=0, b=1, c=-1, d=0, width is
    // -1080 and height 1920; the absolute ratio is 0.5625, a portrait video.
    const double width = a * facts.naturalWidth + c * facts.naturalHeight;
    const double height = b * facts.naturalWidth + d * facts.naturalHeight;
    if (height == 0 || std::isnan(height) || !std::isfinite(width / height))
        return fallback;
    return std::abs(width / height);
}

QString videoMetadataLogLine(const VideoMetadata& metadata) {
    return u"📹 [VIDEO] Loaded metadata - Duration: "_s + formatMinuteClockWithMillis(metadata.duration) +
           u", Aspect: "_s + QString::asprintf("%.2f", metadata.aspectRatio);
}
