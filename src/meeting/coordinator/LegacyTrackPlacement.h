#pragma once

#include <QString>

class FileOps;

// Moves a track file that lies outside its session folder into it, as
// "<role>.<extension>" (its own extension, else "wav" for "mic" and "m4a"
// otherwise), and returns where the track now is. A track already in the
// folder is returned as given. The move never replaces a file: an existing
// destination leaves the track where it was. Across file systems the track
// is copied, synced and only then removed from its old place. A failure is
// logged by file name and the given path is returned. GUI thread.
QString placeLegacyTrack(const QString& trackPath, const QString& sessionFolder, const QString& role, FileOps& ops);
