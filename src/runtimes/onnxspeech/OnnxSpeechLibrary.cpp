/*
 * Compares the version string the loaded library reports with the one compiled in.
 */
#include "runtimes/onnxspeech/OnnxSpeechLibrary.h"

#include "runtimes/onnxspeech/OnnxSpeechCApi.h"
#include "runtimes/onnxspeech/OnnxSpeechError.h"

#include <cstring>

using namespace Qt::Literals::StringLiterals;

QString OnnxSpeechLibrary::pinnedVersion() {
    return QString::fromLatin1(MURMURSCRIBE_ONNX_SPEECH_VERSION);
}

QString OnnxSpeechLibrary::reportedVersion() {
    return QString::fromUtf8(SherpaOnnxGetVersionStr());
}

void OnnxSpeechLibrary::load() {
    checkVersion(SherpaOnnxGetVersionStr());
}

// The whole string must match: "1.13.80" does not pass for "1.13.8". Null is tested first because
// strcmp must not be given it.
void OnnxSpeechLibrary::checkVersion(const char* reported) {
    if (reported && std::strcmp(reported, MURMURSCRIBE_ONNX_SPEECH_VERSION) == 0)
        return;
    throw OnnxSpeechError::versionMismatch(reported ? QString::fromUtf8(reported) : u"(none)"_s, pinnedVersion());
}
