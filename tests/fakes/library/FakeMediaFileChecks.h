#pragma once

#include "library/record/MediaFileChecks.h"

#include <QSet>
#include <QString>

// File-system answers that tests script per path.
class FakeMediaFileChecks final : public MediaFileChecks {
public:
    bool exists(const QString& path) const override { return existing.contains(path); }
    bool isReadable(const QString& path) const override { return readable.contains(path); }
    bool opensReadOnly(const QString& path) const override { return openable.contains(path); }

    // A file that exists, passes the readable test and opens.
    void addReadableFile(const QString& path) {
        existing.insert(path);
        readable.insert(path);
        openable.insert(path);
    }

    QSet<QString> existing;
    QSet<QString> readable;
    QSet<QString> openable;
};
