#pragma once

#include "audio/normalize/NormalizedAudioSourceReceipt.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>

class Clock;
class FileOps;
class MediaDecoder;
class TemporaryFolders;
class VolumeCapacity;

// Writes a fresh 16 kHz mono float copy of a source file into the private
// cache folder and describes it with a receipt. Each call makes a new file
// for the caller's identifier; the caller owns it and removes it after use
// (removeFileQuietly); left-overs older than a day are swept by the next
// call. A published file is complete and durable: written as ".partial",
// fsynced, then renamed to ".f32" and the folder fsynced. Calls may run in
// parallel; each has its own files, converter and hash.
class NormalizedAudioSource {
public:
    static constexpr qint64 kSpaceMarginBytes = 536'870'912; // 512 MiB
    static constexpr double kMaximumSeconds = 86'400.0;       // 24 hours, inclusive
    static constexpr double kStaleAfterSeconds = 86'400.0;
    // The rate of the files prepare writes.
    static constexpr int kSampleRate = 16'000;

    NormalizedAudioSource(MediaDecoder& media, FileOps& files, TemporaryFolders& folders, VolumeCapacity& capacity,
                          const Clock& clock);

    // The audio-file reader first; on any failure its files are removed and
    // the asset reader tries, whose error is the one that reaches the caller.
    // Runs on the thread pool and is not cancelled with the caller.
    QCoro::Task<NormalizedAudioSourceReceipt> prepare(QString sourcePath, QUuid id);
    // The same, blocking the calling thread (for actors' own threads).
    NormalizedAudioSourceReceipt prepareBlocking(const QString& sourcePath, const QUuid& id);
    // The source's first channel alone at `sampleRate`, the others dropped,
    // in a file of the same folder under the same rules; the audio-file
    // reader only. The receipt's decoded duration is at that rate.
    QCoro::Task<NormalizedAudioSourceReceipt> prepareFirstChannel(QString sourcePath, QUuid id, int sampleRate);
    NormalizedAudioSourceReceipt prepareFirstChannelBlocking(const QString& sourcePath, const QUuid& id,
                                                             int sampleRate);

    static QString folderName() { return QStringLiteral("Murmurscribe-NormalizedAudio-v1"); }
    static QString partialFileName(const QUuid& id);
    static QString finishedFileName(const QUuid& id);

    // The steps of prepare.
    QString cacheDirectory();
    // Removes regular files named "normalized-…" or ".normalized-…" last
    // modified more than a day ago; links, folders and other names stay, and
    // nothing outside the folder is ever touched. Never fails.
    void sweepStaleFiles(const QString& folder);
    // Refuses sources without a valid duration, longer than 24 hours, or
    // that would leave less than 512 MiB free on the folder's volume.
    void checkCapacity(const QString& folder, double expectedSeconds, int sampleRate = kSampleRate);
    NormalizedAudioSourceReceipt normalizeWithAudioFile(const QString& sourcePath, const QString& folder,
                                                        const QUuid& id);
    NormalizedAudioSourceReceipt normalizeWithAssetReader(const QString& sourcePath, const QString& folder,
                                                          const QUuid& id);
    void removeArtifacts(const QString& folder, const QUuid& id);

private:
    quint64 sourceByteCount(const QString& sourcePath);

    MediaDecoder& m_media;
    FileOps& m_files;
    TemporaryFolders& m_folders;
    VolumeCapacity& m_capacity;
    const Clock& m_clock;
};
