#pragma once

#include "library/record/MessageSourceType.h"
#include "library/storage/StorageFailure.h"
#include "library/storage/migration/LegacyAudioRelinkPlan.h"

#include <QString>

#include <optional>

class FileOps;

// Copies of the earlier edition's media into the library. The source is only
// read. A copy is assembled under a hidden temporary name beside its
// destination, fsynced and moved into place without replacing anything; an
// existing destination of the same name counts as the copy and is left as it
// is, so a run that failed half-way is continued by the next one.

// The store's audio subfolder of every note source.
AudioSubfolderTable libraryAudioSubfolders();

// A regular file (links followed). None on success.
std::optional<StorageFailure> copyFileWithoutReplacing(const QString& source, const QString& destination,
                                                       FileOps& ops, const QString& homePath);
// A folder with its regular files and folders; links and special files are
// left out. None on success.
std::optional<StorageFailure> copyFolderWithoutReplacing(const QString& source, const QString& destination,
                                                         FileOps& ops, const QString& homePath);

// The note's audio file (or, for a meeting note with "manifest.json" beside
// it, its session folder) and its video thumbnail into AUDIO_ROOT/SUBFOLDER.
// Returns the library copy of the audio file; throws ContainerMigrationError.
QString copyLegacyNoteMedia(const QString& audioPath, const std::optional<QString>& thumbnailPath,
                            MessageSourceType source, const QString& audioRoot, const AudioSubfolderTable& subfolders,
                            FileOps& ops, const QString& homePath);

// The session folder holding `audioPath` into AUDIO_ROOT/MEETINGS; into an
// existing folder of that name only its missing top-level entries. Returns
// the copy of the audio file; throws ContainerMigrationError.
QString copyLegacyMeetingSessionFolder(const QString& audioPath, const QString& audioRoot,
                                       const QString& meetingsSubfolder, FileOps& ops, const QString& homePath);

