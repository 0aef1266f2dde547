/*
 * Judges whether the disk leaves enough room to load a model and words the result for the log and
 * the user. Each location is first resolved to something that exists, then its volume is measured,
 * and the smallest figure is classified against the threshold. Failed measurements become "none"
 * on the way and end as an unknown assessment, never as an exception of type VolumeCapacityError.
 * The text functions take a finished assessment and measure nothing themselves.
 */
#include "models/ModelDiskSpacePolicy.h"

#include "core/FileOps.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "platform/volume/VolumeCapacity.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kLowSpaceWarning{
    "ModelDiskSpacePolicy", "model_disk_space_low_warning",
    "Shown while a model loads when free disk space is low. %1 = free GB, %2 = recommended GB",
    "Low disk space: %1 GB free. At least %2 GB is recommended for loading models."};
constexpr LocalizedText kLowSpaceFailureHint{
    "ModelDiskSpacePolicy", "model_disk_space_low_failure_hint",
    "Appended to a model load error when free disk space is low. %1 = free GB",
    "Only %1 GB of disk space is free, which can make loading a model fail. Free up some space and try again."};

} // namespace

ModelDiskSpacePolicy::ModelDiskSpacePolicy(FileOps& fileOps, VolumeCapacity& volumes, QString cachesFolder,
                                           QString applicationSupportFolder, QString homeFolder)
    : m_fileOps(fileOps), m_volumes(volumes), m_cachesFolder(std::move(cachesFolder)),
      m_applicationSupportFolder(std::move(applicationSupportFolder)), m_homeFolder(std::move(homeFolder)) {}

// Climbs one folder at a time until stat succeeds. With only /data present, /data/models/new is
// tried first, then /data/models, and /data is returned.
std::optional<QString> ModelDiskSpacePolicy::nearestExistingLocation(FileOps& fileOps, const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    // Going up from a relative path would never reach the root.
    QString existing = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    for (;;) {
        struct stat info {};
        // Any stat failure, not just a missing entry, moves the search to the parent.
        if (fileOps.stat(QFile::encodeName(existing).constData(), &info) == 0)
            return existing;
        const QString parent = QDir::cleanPath(existing + u"/.."_s);
        // At the root the parent is the path itself; without this check the loop would not end.
        if (parent == existing)
            return std::nullopt;
        existing = parent;
    }
}

std::optional<qint64> ModelDiskSpacePolicy::availableCapacity(FileOps& fileOps, VolumeCapacity& volumes,
                                                              const QString& path) {
    const std::optional<QString> existing = nearestExistingLocation(fileOps, path);
    if (!existing)
        return std::nullopt;
    // A volume that cannot be measured is treated like one that gives no figure, so one bad
    // location does not spoil an assessment of several.
    try {
        return volumes.availableBytes(*existing);
    } catch (const VolumeCapacityError&) {
        return std::nullopt;
    }
}

// Locations without a figure are skipped, not counted as 0. With 40 GB on one volume, none on the
// second and 12 GB on the third, the result is low with 12 GB; it is unknown only if no location
// gives a usable figure.
ModelDiskSpacePolicy::Assessment ModelDiskSpacePolicy::assessment(const QStringList& paths) const {
    QStringList candidates = paths;
    if (!m_cachesFolder.isEmpty())
        candidates.append(m_cachesFolder);
    std::optional<qint64> smallest;
    for (const QString& candidate : std::as_const(candidates)) {
        const std::optional<qint64> capacity = availableCapacity(m_fileOps, m_volumes, candidate);
        if (capacity && (!smallest || *capacity < *smallest))
            smallest = capacity;
    }
    return classify(smallest);
}

ModelDiskSpacePolicy::Assessment ModelDiskSpacePolicy::classify(std::optional<qint64> availableBytes) {
    // Zero is a real figure and counts as low; a negative one is not.
    if (!availableBytes || *availableBytes < 0)
        return Assessment::unknown();
    // The comparison is strict: exactly 15,000,000,000 bytes is sufficient, one byte less is low.
    return *availableBytes < kLowSpaceThresholdBytes ? Assessment::low(*availableBytes)
                                                     : Assessment::sufficient(*availableBytes);
}

// Bypasses assessment() so that the Caches volume cannot lower the figure reported for this
// folder.
QString ModelDiskSpacePolicy::modelStorageFreeSpaceText(const QString& speechModelsFolder) const {
    return logDescription(classify(availableCapacity(m_fileOps, m_volumes, speechModelsFolder)));
}

ModelDiskSpacePolicy::Assessment ModelDiskSpacePolicy::currentAssessment() const {
    // The Caches folder need not be named here, as assessment() appends it.
    return assessment({m_applicationSupportFolder.isEmpty() ? m_homeFolder : m_applicationSupportFolder});
}

qint64 ModelDiskSpacePolicy::wholeGigabytes(qint64 bytes) {
    // Rounding down keeps the texts consistent with the threshold: 14,999,999,999 bytes is low and
    // shows as 14, where rounding to nearest would show 15.
    return std::max<qint64>(bytes, 0) / 1'000'000'000;
}

QString ModelDiskSpacePolicy::logDescription(const Assessment& assessment) {
    switch (assessment.kind) {
    case Assessment::Kind::sufficient:
        return u"%1 GB (threshold %2 GB)"_s.arg(wholeGigabytes(assessment.availableBytes))
            .arg(kRecommendedFreeGigabytes);
    case Assessment::Kind::low:
        return u"%1 GB LOW (threshold %2 GB)"_s.arg(wholeGigabytes(assessment.availableBytes))
            .arg(kRecommendedFreeGigabytes);
    case Assessment::Kind::unknown:
        return u"unknown"_s;
    }
    // Reached only by a value outside the enumeration.
    return u"unknown"_s;
}

void ModelDiskSpacePolicy::logAssessment(const Assessment& assessment, const QString& backend) {
    logLine(u"ModelDiskSpace", u"backend=%1 important_free=%2"_s.arg(backend, logDescription(assessment)));
}

std::optional<QString> ModelDiskSpacePolicy::lowSpaceWarning(const Assessment& assessment) {
    // Unknown stays silent too: a warning needs a measured figure to show.
    if (assessment.kind != Assessment::Kind::low)
        return std::nullopt;
    return kLowSpaceWarning.text().arg(wholeGigabytes(assessment.availableBytes)).arg(kRecommendedFreeGigabytes);
}

// Can be applied to every load error, since the message comes back unchanged unless space is low.
QString ModelDiskSpacePolicy::failureHint(const QString& message, const Assessment& assessment) {
    if (assessment.kind != Assessment::Kind::low)
        return message;
    return message + u'\n' + kLowSpaceFailureHint.text().arg(wholeGigabytes(assessment.availableBytes));
}
