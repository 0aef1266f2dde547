#pragma once

#include "platform/media/AudioFileWriter.h"

#include <QFile>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Writers that keep what they were given. A created writer leaves an empty
// file at its path, so tests see which files exist; refusals per format and
// write failures are scripted. Creation runs on the recorder's audio queue,
// so every record is guarded.
class FakeAudioFileWriters final : public AudioFileWriters {
public:
    struct Written {
        QString path;
        AudioFileSpec spec;
        std::vector<float> samples;
        bool finished = false;
    };

    // Creation of this format fails with this kind, and makes no file.
    void refuse(AudioFileFormat format, AudioFileWriteError::Kind kind) {
        std::lock_guard lock(m_mutex);
        m_refusals[format] = kind;
    }
    // Writers created from now on fail ("file step=write errno=ENOSPC") once
    // they hold this many samples.
    void failWritesAfter(size_t samples) {
        std::lock_guard lock(m_mutex);
        m_failAfter = samples;
    }

    std::vector<Written> written() const {
        std::lock_guard lock(m_mutex);
        std::vector<Written> copy;
        for (const auto& entry : m_written)
            copy.push_back(*entry);
        return copy;
    }
    int creations() const {
        std::lock_guard lock(m_mutex);
        return m_creations;
    }

    std::unique_ptr<AudioFileWriter> create(const QString& path, const AudioFileSpec& spec) override {
        std::lock_guard lock(m_mutex);
        ++m_creations;
        if (const auto refusal = m_refusals.find(spec.format); refusal != m_refusals.end())
            throw AudioFileWriteError(refusal->second, QStringLiteral("scripted refusal"));
        QFile file(path);
        if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly))
            throw AudioFileWriteError(AudioFileWriteError::Kind::file, QStringLiteral("step=create errno=EEXIST"));
        auto record = std::make_shared<Written>(Written {path, spec, {}, false});
        m_written.push_back(record);
        return std::make_unique<Writer>(m_mutex, record, m_failAfter);
    }

private:
    class Writer final : public AudioFileWriter {
    public:
        Writer(std::mutex& mutex, std::shared_ptr<Written> record, std::optional<size_t> failAfter)
            : m_mutex(mutex), m_record(std::move(record)), m_failAfter(failAfter) {}
        void write(std::span<const float> samples) override {
            std::lock_guard lock(m_mutex);
            if (m_failed || (m_failAfter && m_record->samples.size() + samples.size() > *m_failAfter)) {
                m_failed = true;
                throw AudioFileWriteError(AudioFileWriteError::Kind::file, QStringLiteral("step=write errno=ENOSPC"));
            }
            m_record->samples.insert(m_record->samples.end(), samples.begin(), samples.end());
        }
        void finish() override {
            std::lock_guard lock(m_mutex);
            if (m_failed)
                throw AudioFileWriteError(AudioFileWriteError::Kind::file, QStringLiteral("step=earlier_failure"));
            m_record->finished = true;
        }
        qint64 framesWritten() const override {
            std::lock_guard lock(m_mutex);
            return qint64(m_record->samples.size());
        }

    private:
        std::mutex& m_mutex;
        std::shared_ptr<Written> m_record;
        std::optional<size_t> m_failAfter;
        bool m_failed = false;
    };

    mutable std::mutex m_mutex;
    std::map<AudioFileFormat, AudioFileWriteError::Kind> m_refusals;
    std::optional<size_t> m_failAfter;
    std::vector<std::shared_ptr<Written>> m_written;
    int m_creations = 0;
};
