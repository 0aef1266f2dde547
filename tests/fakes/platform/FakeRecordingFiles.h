/*
 * Keeps recordings in memory and lets a test refuse creation, rate changes or writes by status
 * code, where 0 means success. Creating a file adds a shared File to the list and returns a handle
 * that writes into it, so the test can still inspect the File once the recorder has dropped the
 * handle. Handles ask their owner for each write's outcome, so the owner must outlive their use.
 */
#pragma once

#include "platform/recording/RecordingFiles.h"

#include <QString>
#include <QtGlobal>

#include <deque>
#include <memory>
#include <vector>

// Recording files held in memory: every block as the recorder wrote it (at
// the client rate, unconverted), the client rates it announced, and whether
// it was closed. Creation and writes fail when the test says so.
class FakeRecordingFiles final : public RecordingFiles {
public:
    struct File {
        QString path;
        std::vector<double> clientRates;
        std::vector<qint16> samples;
        int writes = 0;
        bool closed = false;
    };

    std::unique_ptr<RecordingFile> create(const QString& path, double clientSampleRate) override {
        // Thrown before a File is made, so a refused creation leaves no entry in files.
        if (createFailure != 0)
            throw RecordingFileError(RecordingFileError::Kind::create, createFailure, QStringLiteral("create refused"));
        auto file = std::make_shared<File>();
        file->path = path;
        file->clientRates.push_back(clientSampleRate);
        files.push_back(file);
        return std::make_unique<Handle>(*this, file);
    }

    // The next `count` writes fail with `status` (after `skip` successful ones).
    void failWrites(int count, int status, int skip = 0) {
        // Adds to the end of what is already queued. failWrites(2, 5, 1) queues 0, 5, 5: one write
        // succeeds, two return 5, and later ones succeed again.
        m_writeStatuses.insert(m_writeStatuses.end(), skip, 0);
        m_writeStatuses.insert(m_writeStatuses.end(), count, status);
    }

    // Needs at least one created file.
    const File& last() const { return *files.back(); }

    int createFailure = 0;
    int clientRateFailure = 0;
    std::vector<std::shared_ptr<File>> files;

private:
    class Handle final : public RecordingFile {
    public:
        Handle(FakeRecordingFiles& owner, std::shared_ptr<File> file) : m_owner(owner), m_file(std::move(file)) {}
        ~Handle() override { close(); }
        int setClientSampleRate(double rate) override {
            if (m_owner.clientRateFailure != 0)
                return m_owner.clientRateFailure;
            // A refused rate is not recorded.
            m_file->clientRates.push_back(rate);
            return 0;
        }
        int write(const qint16* samples, std::size_t count) override {
            // Counts refused writes too, though their samples are not kept.
            ++m_file->writes;
            if (const int status = m_owner.nextWriteStatus())
                return status;
            m_file->samples.insert(m_file->samples.end(), samples, samples + count);
            return 0;
        }
        void close() override { m_file->closed = true; }

    private:
        FakeRecordingFiles& m_owner;
        std::shared_ptr<File> m_file;
    };

    // One queue serves the handles of all files, in the order their writes arrive.
    int nextWriteStatus() {
        if (m_writeStatuses.empty())
            return 0;
        const int status = m_writeStatuses.front();
        m_writeStatuses.pop_front();
        return status;
    }

    std::deque<int> m_writeStatuses;
};
