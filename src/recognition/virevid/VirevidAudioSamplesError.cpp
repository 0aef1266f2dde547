/*
 * Makes the errors for unusable samples: each factory pairs a code with its description, and the
 * constructor derives the code text, log detail and kind index from the two.
 */
#include "recognition/virevid/VirevidAudioSamplesError.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString codeText(VirevidAudioSamplesError::Code code) {
    return u"VirevidAudioSamples#"_s + QString::number(static_cast<int>(code));
}

} // namespace

// The description is added after arg() has run, so a percent sign in it is not taken for a
// placeholder.
VirevidAudioSamplesError::VirevidAudioSamplesError(Code code, QString description)
    : Error(codeText(code), description, u"domain=VirevidAudioSamples code=%1 "_s.arg(static_cast<int>(code)) + description),
      m_number(code) {
    setKindIndex(static_cast<int>(code));
}

VirevidAudioSamplesError VirevidAudioSamplesError::notFloat32Aligned() {
    return {Code::notFloat32Aligned, u"Mapped audio payload is not Float32 aligned"_s};
}

VirevidAudioSamplesError VirevidAudioSamplesError::sampleCountChanged(qint64 expected, qint64 actual) {
    return {Code::sampleCountChanged,
            u"Mapped audio sample count changed (expected %1, got %2)"_s.arg(expected).arg(actual)};
}

// The limit is written out in the text and has to follow VirevidAudioSamples::kMaximumCount.
VirevidAudioSamplesError VirevidAudioSamplesError::tooManySamples(qint64 count) {
    return {Code::tooManySamples,
            u"Audio has too many samples for one Virevid run (%1, at most 2147483647)"_s.arg(count)};
}
