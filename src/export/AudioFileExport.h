#pragma once

#include <QString>

class FileOps;

// The copy behind every "export the audio": the note's audio file, byte for
// byte, at the place the user chose. GUI thread (it blocks while it copies).
namespace AudioFileExport {

struct Outcome {
    enum class Kind {
        copied,
        // The destination is the source under another name (the same path, a
        // link or the same inode): a copy would truncate the note's audio.
        ontoSource,
        failed,
    };
    Kind kind = Kind::failed;
    // The system's words for a failed step; empty otherwise. Paths in it
    // are the caller's to redact before logging.
    QString description;
};

// Copies into a temporary file beside `destination`, fsyncs it and renames
// it over `destination` only once whole, then fsyncs the folder. A failure
// at any step removes the temporary and leaves a file already at
// `destination` as it was. A new file gets the mode of any program's new
// file; a replaced one keeps its mode.
Outcome copyAudioFile(const QString& source, const QString& destination, FileOps& files);

} // namespace AudioFileExport
