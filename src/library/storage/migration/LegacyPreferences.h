#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

class FileOps;

// The earlier edition's preferences file, a property list (binary or XML),
// read without changing it. None when the file is missing, unreadable, not a
// property list or not a dictionary. Values come as the settings hold them:
// Boolean, integer, real, string, date (UTC), data, and lists and maps of these.
std::optional<QVariantMap> readLegacyPreferences(const QString& path, FileOps& fileOps);
