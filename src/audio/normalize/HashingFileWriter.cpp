/*
 * Passes float blocks from a producer to one worker thread, which hashes and writes them in the
 * order they came. write() copies the samples into a queue; run() takes a block out, hands it to
 * writeAll and returns the buffer for reuse. A failure is stored, ends the worker and reaches the
 * producer at its next write() or at finish(). The digest and byte count are read without the
 * lock, so finish() has to come first.
 */
#include "audio/normalize/HashingFileWriter.h"

#include "core/FileOps.h"
#include "core/PosixError.h"

#include <cerrno>
#include <pthread.h>

// m_worker is declared last, so all that run() touches is built before the thread starts. The
// descriptor stays the caller's to close.
HashingFileWriter::HashingFileWriter(FileOps& files, int fd, QString path)
    : m_files(files), m_fd(fd), m_path(std::move(path)), m_worker([this] { run(); }) {}

HashingFileWriter::~HashingFileWriter() {
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard lock(m_lock);
        m_queue.clear();
        m_closing = true;
    }
    m_changed.notify_all();
    m_worker.join();
}

void HashingFileWriter::write(std::span<const float> samples) {
    std::unique_lock lock(m_lock);
    // The block being written counts too, so at most one is in progress and one waits. A failure
    // must also end the wait, since a worker that has stopped empties no queue.
    m_changed.wait(lock, [this] { return m_failure || m_queue.size() + (m_busy ? 1 : 0) < 2; });
    if (m_failure)
        std::rethrow_exception(m_failure);
    std::vector<float> block;
    if (!m_spare.empty()) {
        block = std::move(m_spare.back());
        m_spare.pop_back();
    }
    // The samples are copied because the caller may reuse its buffer on return; a spare block
    // brings its old capacity along.
    block.assign(samples.begin(), samples.end());
    m_queue.push_back(std::move(block));
    lock.unlock();
    m_changed.notify_all();
}

void HashingFileWriter::finish() {
    {
        std::lock_guard lock(m_lock);
        m_closing = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    // No lock is needed: the join has already made the worker's last changes visible.
    if (m_failure)
        std::rethrow_exception(m_failure);
}

QByteArray HashingFileWriter::sha256Hex() const {
    return m_hash.result().toHex();
}

void HashingFileWriter::run() {
    ::pthread_setname_np(::pthread_self(), "murmur-f32write");
    for (;;) {
        std::vector<float> block;
        {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_closing; });
            // An empty queue here means closing, so blocks queued before finish() are still
            // written first.
            if (m_queue.empty())
                return;
            block = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
        }
        std::exception_ptr failure;
        // An exception that left the thread function would terminate the process.
        try {
            writeAll(block);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(m_lock);
            m_busy = false;
            m_spare.push_back(std::move(block));
            m_failure = failure;
        }
        m_changed.notify_all();
        if (failure)
            return;
    }
}

void HashingFileWriter::writeAll(const std::vector<float>& block) {
    const char* data = reinterpret_cast<const char*>(block.data());
    size_t left = block.size() * sizeof(float);
    m_hash.addData(QByteArrayView(data, static_cast<qsizetype>(left)));
    while (left > 0) {
        const ssize_t written = m_files.write(m_fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw PosixError(errno, u"write", m_path);
        }
        // A short write moves on by what was taken: 1000 of 4096 bytes leave 3096 for the next
        // round.
        data += written;
        left -= static_cast<size_t>(written);
        m_bytesWritten += static_cast<quint64>(written);
    }
}
