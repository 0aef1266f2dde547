#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class FileOps;
class SettingsStore;

// The settings that keep the container migration from running twice over the
// same container index, and from ever merging a note twice.

// The file's size, "-", and its modification time in seconds since 1970 in
// the shortest form that reads back to the same number ("1700000000.0" for a
// whole second). None when its attributes cannot be read.
std::optional<QString> containerIndexFingerprint(const QString& fileURL, FileOps& fileOps);

// The index has a fingerprint and it is the one stored as handled.
bool isContainerMigrationHandled(const QString& containerIndexURL, const SettingsStore& settings, FileOps& fileOps);

// Stores the union of the stored ids and `ids`, sorted; an empty list changes nothing.
void recordContainerMigratedMessageIDs(const QStringList& ids, SettingsStore& settings);
