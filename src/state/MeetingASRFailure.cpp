/*
 * Builds the failures of a meeting window and decides which errors deserve another attempt. The
 * named constructors fix the code and wording for each kind, and the retry test then goes by
 * exception type and kind, never by text.
 */
#include "state/MeetingASRFailure.h"

#include "state/StateUserTexts.h"
#include "recognition/dispatch/TranscriptionBackendWatchdogError.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"

using namespace Qt::Literals::StringLiterals;

// The description is passed to Error twice, so both of its texts read the same.
MeetingASRFailure::MeetingASRFailure(Kind kind, QString code, QString description, QString engine, QString language)
    : Error(std::move(code), description, description), m_kind(kind), m_engine(std::move(engine)),
      m_language(std::move(language)) {}

MeetingASRFailure MeetingASRFailure::contextUnavailable(const QString& engine) {
    return MeetingASRFailure(Kind::contextUnavailable, u"context_unavailable"_s,
                             engine + u" inference context is unavailable"_s, engine, QString());
}

MeetingASRFailure MeetingASRFailure::backendReportedFailure(const QString& engine) {
    return MeetingASRFailure(Kind::backendReportedFailure, u"backend_reported_failure"_s,
                             engine + u" inference backend reported a failure"_s, engine, QString());
}

// The backend is stored as the engine, so engine() returns it for this kind.
MeetingASRFailure MeetingASRFailure::unsupportedLanguage(const QString& backend, const QString& language) {
    QString description = language + u": "_s + kModelLanguageUnsupportedText.text() + u" ("_s + backend + u')';
    return MeetingASRFailure(Kind::unsupportedLanguage, u"unsupported_language"_s, std::move(description), backend,
                             language);
}

bool isRetryableMeetingChunkError(const std::exception_ptr& error) {
    // A missing exception counts as retryable and must be answered here, because
    // std::rethrow_exception requires a non-null pointer.
    if (!error)
        return true;
    // Rethrowing is how the type held by an exception_ptr is recovered; no exception leaves this
    // function, as the last handler catches everything.
    try {
        std::rethrow_exception(error);
    } catch (const TranscriptionBackendWatchdogError&) {
        return false;
    } catch (const MeetingASRFailure& failure) {
        return failure.kind() != MeetingASRFailure::Kind::unsupportedLanguage;
    } catch (const Qwen3ASR17BError& failure) {
        // Only generationLimitReached rules out a retry; other kinds of this error allow one.
        return failure.kind() != Qwen3ASR17BError::Kind::generationLimitReached;
    } catch (...) {
        return true;
    }
}
