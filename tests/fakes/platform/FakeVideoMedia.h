/*
 * Worker calls and the test meet on one mutex and one condition variable. The test scripts facts,
 * errors and bytes, and may pick one kind of call to hold. A worker making that call counts
 * itself, marks itself entered and waits; once released, it throws the scripted error or delivers
 * the scripted result. To catch a call in the middle, a test calls hold() before the work starts,
 * then waitUntilHeld(), then release() or a stop.
 */
#pragma once

#include "platform/media/VideoMedia.h"

#include <QFile>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>

// Video media with scripted answers. A probe or an export can be held at
// its start until the test releases it; a held call that is stopped ends as
// the real one does, with VideoMediaError (cancelled). The export writes the
// scripted bytes to its output. Thread-safe: the calls come from worker
// threads.
class FakeVideoMedia final : public VideoMedia {
public:
    enum class Call { probe, exportAudio };

    void setFacts(const VideoStreamFacts& facts) {
        std::lock_guard lock(m_mutex);
        m_facts = facts;
    }
    // The error stays set, so later probes fail with it too, until a null pointer replaces it.
    void failProbe(std::exception_ptr error) {
        std::lock_guard lock(m_mutex);
        m_probeError = std::move(error);
    }
    void failExport(std::exception_ptr error) {
        std::lock_guard lock(m_mutex);
        m_exportError = std::move(error);
    }
    void setExportBytes(QByteArray bytes) {
        std::lock_guard lock(m_mutex);
        m_exportBytes = std::move(bytes);
    }
    void hold(Call call) {
        std::lock_guard lock(m_mutex);
        m_held = call;
    }
    // Waits until the held call has been entered.
    bool waitUntilHeld() {
        std::unique_lock lock(m_mutex);
        // False means that no call reached the hold within a minute, so a test fails instead of
        // hanging.
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_entered; });
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_held.reset();
        m_changed.notify_all();
    }

    int probes() const {
        std::lock_guard lock(m_mutex);
        return m_probes;
    }
    int exports() const {
        std::lock_guard lock(m_mutex);
        return m_exports;
    }

    VideoStreamFacts probe(const QByteArray&, std::stop_token stop) override {
        std::unique_lock lock(m_mutex);
        ++m_probes;
        waitWhileHeld(lock, Call::probe, stop);
        if (m_probeError)
            std::rethrow_exception(m_probeError);
        return m_facts;
    }

    QImage uprightFrame(const QByteArray&, double, QSize) override {
        throw VideoMediaError(VideoMediaError::Kind::failed, -1, QStringLiteral("no frames in the fake"));
    }

    void exportAudio(const QByteArray&, const QString& outputPath, AudioFileWriters&, std::stop_token stop) override {
        std::unique_lock lock(m_mutex);
        ++m_exports;
        QFile file(outputPath);
        // NewOnly refuses a path that already exists, so an earlier output is never overwritten.
        if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly))
            throw VideoMediaError(VideoMediaError::Kind::failed, -17, QStringLiteral("output exists"));
        // Half the bytes reach the file before the hold, so a stopped or failing export leaves a
        // partial output: 2048 of the default 4096. With an odd size such as 5, 2 bytes go first
        // and 3 after.
        file.write(m_exportBytes.left(m_exportBytes.size() / 2));
        file.flush();
        waitWhileHeld(lock, Call::exportAudio, stop);
        if (m_exportError)
            std::rethrow_exception(m_exportError);
        file.write(m_exportBytes.mid(m_exportBytes.size() / 2));
    }

private:
    void waitWhileHeld(std::unique_lock<std::mutex>& lock, Call call, std::stop_token stop) {
        // With nothing held the optional is empty and equals no call, so the worker passes
        // straight through.
        if (m_held != call)
            return;
        m_entered = true;
        m_changed.notify_all();
        std::stop_callback wake(stop, [this] {
            std::lock_guard inner(m_mutex);
            m_changed.notify_all();
        });
        // Waiting gives the mutex up, which lets release() and the counters in meanwhile.
        m_changed.wait(lock, [&] { return m_held != call || stop.stop_requested(); });
        // Tested after the wait, so a stop wins over a release that came at the same time.
        if (stop.stop_requested())
            throw VideoMediaError(VideoMediaError::Kind::cancelled, -0x54495845, QStringLiteral("cancelled"));
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    VideoStreamFacts m_facts{1, 1, 2.0, 160, 90, {1.0, 0.0, 0.0, 1.0}};
    std::exception_ptr m_probeError;
    std::exception_ptr m_exportError;
    QByteArray m_exportBytes = QByteArray(4096, 'a');
    std::optional<Call> m_held;
    bool m_entered = false;
    int m_probes = 0;
    int m_exports = 0;
};
