#pragma once

#include "core/Error.h"

// Why samples for a Virevid run could not be made, by the numbers of the
// "VirevidAudioSamples" domain. code() is "VirevidAudioSamples#<number>"; the
// user text is the description.
class VirevidAudioSamplesError final : public Error {
public:
    enum class Code {
        // The mapped file's size is not a whole number of 32-bit floats.
        notFloat32Aligned = 1,
        // The mapped file holds another number of samples than expected.
        sampleCountChanged = 2,
        // More samples than the library's 32-bit sample count can address.
        tooManySamples = 3,
    };

    static VirevidAudioSamplesError notFloat32Aligned();
    static VirevidAudioSamplesError sampleCountChanged(qint64 expected, qint64 actual);
    static VirevidAudioSamplesError tooManySamples(qint64 count);

    Code number() const noexcept { return m_number; }
    QString errorDomain() const override { return QStringLiteral("VirevidAudioSamples"); }
    qint64 domainCode() const override { return static_cast<qint64>(m_number); }

private:
    VirevidAudioSamplesError(Code code, QString description);

    Code m_number;
};
