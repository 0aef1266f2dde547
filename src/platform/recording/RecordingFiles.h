#pragma once

#include "core/Error.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <memory>

// Why a recording file could not be created.
class RecordingFileError final : public Error {
public:
    enum class Kind {
        // The file could not be created or its header not written.
        create,
        // The conversion from the client rate could not be set up.
        clientFormat,
    };
    RecordingFileError(Kind kind, int status, const QString& detail);
    Kind kind() const noexcept { return m_kind; }
    int status() const noexcept { return m_status; }

private:
    Kind m_kind;
    int m_status;
};

// The open file of one recording: a 16 kHz mono 16-bit WAV file that takes
// 16-bit mono samples at the client's rate and converts them while writing,
// the converter's state running on from one block into the next. Every
// block reaches the kernel before write() returns, so a process that dies
// leaves what it wrote readable. Used by one thread at a time.
class RecordingFile {
public:
    // Closes an open file.
    virtual ~RecordingFile() = default;
    // Later blocks come at this rate: 0, or an error number (the converter
    // could not be set up).
    virtual int setClientSampleRate(double sampleRate) = 0;
    // 0, or an error number; a failed block is lost.
    virtual int write(const qint16* samples, std::size_t count) = 0;
    // Writes what the converter still holds and the final header lengths.
    // Errors are not reported: what was written stays. Idempotent.
    virtual void close() = 0;
};

class RecordingFiles {
public:
    static constexpr int kFileSampleRate = 16'000;

    virtual ~RecordingFiles() = default;
    // Creates the file (an existing one is replaced); throws RecordingFileError.
    virtual std::unique_ptr<RecordingFile> create(const QString& path, double clientSampleRate) = 0;
};
