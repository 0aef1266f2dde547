#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class FileOps;
class VolumeCapacity;

// How much room the disk leaves a model load: the threshold below which a
// load is warned about, the assessment of the volumes a load touches, and
// the texts shown for it. The assessment may block on the file system and is
// meant for a background thread; FileOps and VolumeCapacity must be safe to
// call from there.
class ModelDiskSpacePolicy {
public:
    // 15 GB, decimal gigabytes.
    static constexpr qint64 kLowSpaceThresholdBytes = 15'000'000'000;
    static constexpr int kRecommendedFreeGigabytes = 15;

    struct Assessment {
        enum class Kind { sufficient, low, unknown };
        Kind kind = Kind::unknown;
        // The smallest available capacity found; 0 for unknown.
        qint64 availableBytes = 0;

        static Assessment sufficient(qint64 bytes) { return {Kind::sufficient, bytes}; }
        static Assessment low(qint64 bytes) { return {Kind::low, bytes}; }
        static Assessment unknown() { return {}; }
        bool operator==(const Assessment&) const = default;
    };

    // `cachesFolder` is measured with every assessment; `applicationSupportFolder`
    // (empty when it cannot be found, then `homeFolder`) is the current one.
    ModelDiskSpacePolicy(FileOps& fileOps, VolumeCapacity& volumes, QString cachesFolder,
                         QString applicationSupportFolder, QString homeFolder);

    // The given locations in order, then the Caches folder; the smallest
    // known capacity decides.
    Assessment assessment(const QStringList& paths) const;
    Assessment currentAssessment() const;

    // `path` when it exists, else its nearest existing parent (a relative
    // path taken from the current folder); none when nothing along it exists.
    static std::optional<QString> nearestExistingLocation(FileOps& fileOps, const QString& path);
    // The available capacity of the volume that holds `path`, or of its
    // nearest existing parent; none when nothing along it exists or the
    // volume does not say.
    static std::optional<qint64> availableCapacity(FileOps& fileOps, VolumeCapacity& volumes, const QString& path);

    // The diagnostics report's line of the speech models folder: its volume's
    // free space (or its nearest existing parent's) alone, as logDescription
    // words it; "unknown" when nothing answers.
    QString modelStorageFreeSpaceText(const QString& speechModelsFolder) const;

    // The bytes as whole decimal gigabytes, rounded down (negative counts as 0).
    static qint64 wholeGigabytes(qint64 bytes);
    // "120 GB (threshold 15 GB)", "14 GB LOW (threshold 15 GB)", "unknown".
    static QString logDescription(const Assessment& assessment);
    // "[ModelDiskSpace] backend=<backend> important_free=<description>".
    static void logAssessment(const Assessment& assessment, const QString& backend);
    // Only a low assessment gives a text.
    static std::optional<QString> lowSpaceWarning(const Assessment& assessment);
    // The message, and for a low assessment a line feed and the hint.
    static QString failureHint(const QString& message, const Assessment& assessment);

private:
    // Unknown without a figure or for a negative one.
    static Assessment classify(std::optional<qint64> availableBytes);

    FileOps& m_fileOps;
    VolumeCapacity& m_volumes;
    QString m_cachesFolder;
    QString m_applicationSupportFolder;
    QString m_homeFolder;
};
