#include "platform/speech/SpeechAnalyzer.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QStringView codeName(SpeechAnalyzerError::Code code) {
    switch (code) {
    case SpeechAnalyzerError::Code::modelLoadFailed: return u"model_load_failed";
    case SpeechAnalyzerError::Code::decodingFailed: return u"decoding_failed";
    case SpeechAnalyzerError::Code::unsupportedFormat: return u"unsupported_format";
    case SpeechAnalyzerError::Code::audioReadFailed: return u"audio_read_failed";
    }
    return u"unknown";
}

} // namespace

// The descriptions are the layer's own texts or a media library's, which
// name no path, so they serve as the log detail too.
SpeechAnalyzerError::SpeechAnalyzerError(Code code, QString description)
    : Error(codeName(code).toString(), description, codeName(code).toString() + u": "_s + description),
      m_speechCode(code) {
    setKindIndex(static_cast<int>(code));
}

QString SpeechAnalyzerError::errorDomain() const {
    return kDomain.toString();
}
