#pragma once

#include "core/Error.h"
#include "library/media/AudioFileProbe.h"

#include <QString>

#include <optional>

class FileOps;

// What a recorded track on disk holds.
struct MeetingTrackInfo {
    qint64 byteCount = 0;
    double duration = 0;
    qint64 frameCount = 0;
    double sampleRate = 0;
    bool operator==(const MeetingTrackInfo&) const = default;
};

// A track file shorter than this holds no audio: a 44-byte WAV header and at
// least one byte after it.
inline constexpr qint64 kMinimumMeetingTrackBytes = 45;

// Why a WAV header could not be repaired: the bytes are no WAV file whose
// chunks lead to audio (`corruptFile`), or a file call failed (`ioFailed`,
// with its errno).
class MeetingTrackFileError final : public Error {
public:
    enum class Kind { corruptFile, ioFailed };

    static MeetingTrackFileError corruptFile(const QString& reason);
    // `call` names the file call that failed ("open", "read", ...).
    static MeetingTrackFileError ioFailed(const QString& call, int errorNumber);

    Kind kind() const noexcept { return m_kind; }
    // 0 for a corrupt file.
    int errorNumber() const noexcept { return m_errorNumber; }

private:
    MeetingTrackFileError(Kind kind, QString code, QString userText, QString logDetail, int errorNumber);
    Kind m_kind;
    int m_errorNumber;
};

// True only when `lstat` answers and says a regular file; a link, even one to
// a regular file, is not one. Any thread.
bool isRegularNonSymlinkFile(const QString& path, FileOps& ops);

// Makes the RIFF size and the "data" chunk size of a WAV file agree with its
// length on disk, as a recorder that was killed leaves them stale: the data
// chunk is taken to run to the end of the file. The file must be a regular
// file (never followed through a link) of 45 bytes to 4 GiB - 1 whose chunks,
// walked from byte 12, reach a "data" chunk with at least one byte after its
// header; only the two size fields are ever written, and only when they
// differ (then the file is synchronised). Throws MeetingTrackFileError.
// Any thread.
void repairWAVHeader(const QString& path, FileOps& ops);

// True when the top-level atoms of the MPEG-4 file, walked from the start
// and each lying within `fileSize`, include a "moov" atom and an "mdat" atom
// with bytes after its header: the writer finalised the file. An "mdat"
// without "moov" is a recording cut off before its index was written. Reads
// at most 16 bytes per atom; a failing call answers false. Any thread.
bool isFinalizedMP4(const QString& path, qint64 fileSize, FileOps& ops);

// None unless `path` is a regular file (not a symbolic link) of at least 45
// bytes that opens as audio with frames, a positive finite sample rate and a
// positive finite duration; an m4a file must also be finalised
// (isFinalizedMP4). With `repairWavHeader` a wav file first goes through
// repairWAVHeader, and a file whose header cannot be repaired gives none.
// Why a file is unreadable is not reported. Any thread.
std::optional<MeetingTrackInfo> inspectMeetingTrackFile(const QString& path, bool repairWavHeader, FileOps& ops,
                                                        const AudioFileProbe& probe);

// The sample frames a WAV file holds after its "data" chunk header up to the
// end of the file, by the block size of its "fmt " chunk; none when the file
// is no regular file or its header does not lead there (no RIFF/WAVE, no
// format before the data, a block size of 0). Any thread.
std::optional<qint64> wavFileSampleFrameCount(const QString& path, FileOps& ops);
