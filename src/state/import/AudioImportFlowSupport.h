#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class AudioFileProbe;
class Message;
struct AudioFileLength;
class FileOps;
class LibraryLifecycle;

// Small pieces of the audio import and its retry that need no state.
namespace AudioImportFlowSupport {

// The file's last path component with its extension removed once: a name
// such as "Interview 2024.05.mp3" keeps "Interview 2024.05". A leading dot
// starts a name, and a trailing dot is no extension. `path` is the bytes the
// file system names; a name that is no UTF-8 reads with replacement marks.
QString originalFilenameOf(const QByteArray& path);
// The note's title from that name: trimmed, none when nothing is left. No
// further suffix is removed, so a dated name keeps its date.
std::optional<QString> titleFromOriginalFilename(const QString& originalFilename);

// The path lies directly in one of the library's folders for imported audio.
bool isOwnedImportedAudio(const QString& path, const LibraryLifecycle& library, FileOps& ops);
// Removes the staged copy when the library owns it; a failure is ignored.
void removeOwnedImportedAudio(const QString& path, const LibraryLifecycle& library, FileOps& ops);

// Seconds of audio in the file; none when it does not open as audio or its
// length is no finite positive number. Blocks: away from the GUI thread.
std::optional<double> measuredAudioDuration(const QString& path, const AudioFileProbe& probe);
// The seconds of a probed length, by the same rule.
std::optional<double> secondsOf(const std::optional<AudioFileLength>& length);

// What the card of a completed import says when its file ended early: the
// decode held less than the file declares, and that was all the file held.
// None for any other note.
std::optional<QString> importEndedEarlyNotice(const Message& note);

} // namespace AudioImportFlowSupport
