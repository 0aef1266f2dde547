#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

// One licence text of the shipped notices, as the acknowledgements page
// shows it: the index entry's id and title and the whole file.
struct LicenseDocument {
    QString id;
    QString title;
    QString text;

    bool operator==(const LicenseDocument&) const = default;
};

// Reads a notices folder: "index.json", an array of objects each with the
// strings "id", "title" and "filename" (other members ignored), then every
// named file in array order as UTF-8. Any fault (no folder, an unreadable or
// undecodable index, a missing or non-UTF-8 file) gives none: never a part
// of the list.
std::optional<QList<LicenseDocument>> loadLicenseDocuments(const QString& folder);

// The licence texts of this process, read at the first ask and kept: later
// pages touch no file, and a failed read is not retried. `locateFolder`
// names the notices folder, empty when the build has none. Thread-safe.
class LicenseNotices {
public:
    explicit LicenseNotices(std::function<QString()> locateFolder);

    // Empty when the notices could not be read whole.
    const QList<LicenseDocument>& documents();

private:
    std::function<QString()> m_locateFolder;
    std::once_flag m_loaded;
    QList<LicenseDocument> m_documents;
};
