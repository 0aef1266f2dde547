#pragma once

#include "platform/recording/RecordingFiles.h"

// Recording files as canonical 44-byte-header PCM WAV files. The header is
// written first with zero lengths, which readers take as "to the end of the
// file", and patched with the real lengths at close, so a file whose writer
// was killed still reads up to its last written block. Created mode 0600,
// never through a link.
class WavRecordingFiles final : public RecordingFiles {
public:
    std::unique_ptr<RecordingFile> create(const QString& path, double clientSampleRate) override;
};
