/*
 * Recognises a container index by its size and modification time, and remembers through the
 * settings which index was handled and which note ids were migrated. A changed index gets a new
 * fingerprint and so no longer counts as handled.
 */
#include "library/storage/migration/ContainerMigrationBookkeeping.h"

#include "core/FileOps.h"
#include "library/storage/migration/LegacyMigrationSettings.h"
#include "platform/settings/SettingsStore.h"

#include <QFile>
#include <QSet>

#include <charconv>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// to_chars without a precision writes the fewest digits that read back to the same value.
// 1700000000.25 keeps its digits, while a whole number comes out without a point and gets ".0".
QString shortestDecimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.'))
        text += u".0"_s;
    return text;
}

} // namespace

std::optional<QString> containerIndexFingerprint(const QString& fileURL, FileOps& fileOps) {
    struct stat info {};
    if (fileURL.isEmpty() || fileOps.stat(QFile::encodeName(fileURL).constData(), &info) != 0)
        return std::nullopt;
    // Seconds and nanoseconds become one number: 2048 bytes changed at 1700000000 s and 500000000
    // ns give "2048-1700000000.5".
    const double modified =
        static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    return QString::number(static_cast<qint64>(info.st_size)) + u'-' + shortestDecimal(modified);
}

bool isContainerMigrationHandled(const QString& containerIndexURL, const SettingsStore& settings, FileOps& fileOps) {
    const std::optional<QString> fingerprint = containerIndexFingerprint(containerIndexURL, fileOps);
    // An index that cannot be examined counts as not handled.
    if (!fingerprint)
        return false;
    const std::optional<QString> handled =
        settings.stringValue(LegacyMigrationSettings::containerMigrationHandledFingerprint.name);
    return handled && *handled == *fingerprint;
}

void recordContainerMigratedMessageIDs(const QStringList& ids, SettingsStore& settings) {
    if (ids.isEmpty())
        return;
    QStringList merged = LegacyMigrationSettings::containerMigratedMessageIDs(settings) + ids;
    // Stored b, a with new b, c becomes a, b, c.
    merged.sort();
    merged.removeDuplicates();
    LegacyMigrationSettings::setContainerMigratedMessageIDs(settings, merged);
}
