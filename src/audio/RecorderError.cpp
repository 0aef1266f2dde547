#include "audio/RecorderError.h"

using namespace Qt::Literals::StringLiterals;

QString RecorderError::caseName(Kind kind) {
    switch (kind) {
    case Kind::couldNotStartRecording:
        return u"couldNotStartRecording"_s;
    case Kind::couldNotSetGain:
        return u"couldNotSetGain"_s;
    case Kind::deviceNotAvailable:
        break;
    }
    return u"deviceNotAvailable"_s;
}

RecorderError::RecorderError(Kind kind, const QString& logDetail)
    : Error(caseName(kind), QString(), logDetail.isEmpty() ? caseName(kind) : logDetail), m_kind(kind) {}
