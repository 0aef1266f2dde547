#pragma once

#include "meeting/pipeline/MeetingTranscriptionPipeline.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

class FileOps;
class SerialExecutor;
class TemporaryFolders;

// Where a spooled window's samples wait: a 16-bit PCM file in the spool's
// folder, or, when that file could not be written, the samples themselves.
struct MeetingAudioChunkStorage {
    struct Pcm16File {
        QString path;
        bool operator==(const Pcm16File&) const = default;
    };
    struct Memory {
        std::vector<float> samples;
        bool operator==(const Memory&) const = default;
    };
    std::variant<Pcm16File, Memory> location;
    bool operator==(const MeetingAudioChunkStorage&) const = default;
};

// The track's word in file names and log lines: "system" or "mic".
QString meetingAudioStreamWord(MeetingAudioStream stream);

struct PendingMeetingAudioChunk {
    MeetingAudioStream stream = MeetingAudioStream::system;
    MeetingAudioChunkWindow window;
    MeetingAudioChunkStorage storage;
    bool operator==(const PendingMeetingAudioChunk&) const = default;
};

// Cuts each meeting track into consecutive windows of a fixed length on a
// per-track sample clock and parks every full window as a headerless 16-bit
// PCM file ("system-<start>-<count>.pcm16", "mic-…") until the pipeline takes
// it, so a long meeting holds only each track's unfinished tail in memory.
//
// The folder is "MurmurscribeMeetingChunks/<UUID>" inside the user's private
// temporary folder (mode 0700, files 0600, no link ever followed): raw
// meeting audio is nobody else's to read. All state lives on the spool's own
// serial queue; append() only enqueues and may be called from any thread,
// the rest from the GUI thread, each call seeing every append made before it.
class MeetingAudioChunkSpool {
public:
    static constexpr QStringView kFolderName = u"MurmurscribeMeetingChunks";

    // `sampleRate` is raised to 1 at least; a window holds chunkInterval ×
    // sampleRate samples, rounded, at least 1. The folder exists when the
    // constructor returns, unless it could not be made: windows are then held
    // in memory.
    MeetingAudioChunkSpool(FileOps& files, TemporaryFolders& folders, int sampleRate, double chunkIntervalSeconds);
    ~MeetingAudioChunkSpool();
    MeetingAudioChunkSpool(const MeetingAudioChunkSpool&) = delete;
    MeetingAudioChunkSpool& operator=(const MeetingAudioChunkSpool&) = delete;

    int sampleRate() const { return m_sampleRate; }
    qint64 samplesPerChunk() const { return m_samplesPerChunk; }
    // The session's folder; empty when the private temporary folder could
    // not be had.
    const QString& rootDirectory() const { return m_rootDirectory; }

    // Any thread; never blocks on the queue. An empty list is ignored.
    void append(const std::vector<float>& samples, MeetingAudioStream stream);

    // Restarts both spool clocks at 0: every sample appended so far is
    // dropped, files and pending windows included. Returns, per stream, how
    // many samples arrived since the previous reset. The answer is exact at
    // once; the folder is emptied on the queue before any later append.
    QHash<MeetingAudioStream, qint64> reset();

    // Up to max(limit, 1) pending windows, lowest start sample first, system
    // before microphone on a tie. With `flushRemainders`, each stream's
    // unfinished tail first becomes one shorter window (system first).
    QCoro::Task<std::vector<PendingMeetingAudioChunk>> takePendingChunks(bool flushRemainders, int limit);
    QCoro::Task<int> pendingCount() const;
    // Removes the folder with whatever it still holds and forgets the
    // remainders and pending windows; the clocks stay where they are.
    QCoro::Task<> cleanup();

    // Any thread. A window's samples as floats; none when its file cannot be
    // read or has not exactly 2 bytes per sample. The file is removed either
    // way: reading consumes it.
    std::optional<std::vector<float>> loadSamples(const PendingMeetingAudioChunk& chunk) const;
    // Any thread. Removes the window's file unread; nothing for a window in
    // memory.
    void deleteSpoolFile(const PendingMeetingAudioChunk& chunk) const;

    // Removes the session folders that spools of an earlier run of the
    // program left in the private temporary folder (a meeting the program
    // was killed in): they hold only copies of audio the tracks keep. The
    // folders of spools alive in this process stay. The number removed;
    // nothing is made when there is no spool folder.
    static int removeLeftoverFolders(FileOps& files, TemporaryFolders& folders);

private:
    struct State;

    FileOps& m_files;
    TemporaryFolders& m_folders;
    const int m_sampleRate;
    const qint64 m_samplesPerChunk;
    const QString m_rootDirectory;
    // Queue-side state; shared with queued jobs so none outlives it.
    std::shared_ptr<State> m_state;
    // Counts what was appended since the last reset and orders a reset among
    // the appends: held only while a job is enqueued.
    std::mutex m_feedLock;
    qint64 m_receivedSystem = 0;
    qint64 m_receivedMicrophone = 0;
    std::unique_ptr<SerialExecutor> m_queue;
};
