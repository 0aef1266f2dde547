#pragma once

#include <QString>

// The file-system questions asked about a note's media, each answered afresh.
// A file-system error answers false.
class MediaFileChecks {
public:
    virtual ~MediaFileChecks() = default;

    // An item of any kind exists at the path.
    virtual bool exists(const QString& path) const = 0;
    // The file manager's readable-file test.
    virtual bool isReadable(const QString& path) const = 0;
    // Opening the file read-only succeeds (the descriptor is closed at once).
    virtual bool opensReadOnly(const QString& path) const = 0;
};
