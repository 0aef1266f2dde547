/*
 * Gives each failure kind handled here two texts: a translated sentence for the user and a fixed
 * name for log lines.
 */
#include "runtimes/onnxspeech/client/SpeechRunnerFailures.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace {

QString userText(SpeechRunnerFailure::Kind kind) {
    using Kind = SpeechRunnerFailure::Kind;
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // a kind added without a text.
    switch (kind) {
    case Kind::unavailable:
        return QCoreApplication::translate("SpeechRunnerFailure",
                                           "This build of the program cannot run this speech model.");
    case Kind::loadFailed:
    case Kind::loadCrashed:
        return QCoreApplication::translate("SpeechRunnerFailure", "The speech model could not be loaded.");
    case Kind::transcriptionFailed:
    case Kind::runnerDied:
        return QCoreApplication::translate("SpeechRunnerFailure", "The audio could not be recognised.");
    case Kind::timedOut:
        return QCoreApplication::translate("SpeechRunnerFailure", "The speech model stopped responding.");
    }
    // Reached only by a value without a case above; the user's text is then a null string.
    return {};
}

}  // namespace

SpeechRunnerFailure speechRunnerFailure(SpeechRunnerFailure::Kind kind, QString code, QString logDetail) {
    return SpeechRunnerFailure(kind, std::move(code), userText(kind), std::move(logDetail));
}

QString speechRunnerFailureKindName(SpeechRunnerFailure::Kind kind) {
    using Kind = SpeechRunnerFailure::Kind;
    // These names stay untranslated, so a log line reads the same whatever language the user's
    // text is in.
    switch (kind) {
    case Kind::unavailable:
        return u"unavailable"_s;
    case Kind::loadFailed:
        return u"loadFailed"_s;
    case Kind::loadCrashed:
        return u"loadCrashed"_s;
    case Kind::transcriptionFailed:
        return u"transcriptionFailed"_s;
    case Kind::runnerDied:
        return u"runnerDied"_s;
    case Kind::timedOut:
        return u"timedOut"_s;
    }
    return {};
}
