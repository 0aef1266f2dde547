#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

class FileOps;

// Writes blocks of floats to an open file and feeds the same bytes, in the
// same order, to a SHA-256, on a thread of its own: hashing and writing one
// block overlap the decoding of the next, and the file is never read back.
// One block waits at most; write() blocks while it does.
class HashingFileWriter {
public:
    HashingFileWriter(FileOps& files, int fd, QString path);
    // Drops what is still queued.
    ~HashingFileWriter();
    HashingFileWriter(const HashingFileWriter&) = delete;
    HashingFileWriter& operator=(const HashingFileWriter&) = delete;

    // Rethrows the failure of an earlier block (PosixError).
    void write(std::span<const float> samples);
    // Waits until every block is written; rethrows a failure.
    void finish();

    // After finish().
    QByteArray sha256Hex() const;
    quint64 bytesWritten() const { return m_bytesWritten; }

private:
    void run();
    void writeAll(const std::vector<float>& block);

    FileOps& m_files;
    int m_fd;
    QString m_path;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    quint64 m_bytesWritten = 0;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::vector<float>> m_queue;
    std::vector<std::vector<float>> m_spare;
    bool m_busy = false;
    bool m_closing = false;
    std::exception_ptr m_failure;
    std::thread m_worker;
};
