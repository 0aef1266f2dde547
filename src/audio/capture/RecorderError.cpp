/*
 * Turns each error kind into its case name and hands that name to the Error base twice, with an
 * empty string between, while keeping the kind itself for comparison.
 */
#include "audio/capture/RecorderError.h"

using namespace Qt::Literals::StringLiterals;

QString rawText(RecorderError::Kind kind) {
    switch (kind) {
    case RecorderError::Kind::couldNotStartRecording:
        return u"couldNotStartRecording"_s;
    case RecorderError::Kind::couldNotSetGain:
        return u"couldNotSetGain"_s;
    case RecorderError::Kind::deviceNotAvailable:
        return u"deviceNotAvailable"_s;
    }
    return {};
}

RecorderError::RecorderError(Kind kind) : Error(rawText(kind), QString(), rawText(kind)), m_kind(kind) {}
