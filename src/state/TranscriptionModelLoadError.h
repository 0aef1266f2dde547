#pragma once

#include "core/Error.h"

// The model that a transcription waited for failed to load. Its user text is
// the load's own error text, which becomes the note's detail line when it is
// safe to show.
class TranscriptionModelLoadError final : public Error {
public:
    explicit TranscriptionModelLoadError(const QString& loadError);

    QString errorDomain() const override;
    qint64 domainCode() const override { return 1; }
};
