/*
 * Answers the six record and meeting requests by passing them to recording control and encoding
 * what comes back as one reply line. handleRecordingMethod maps the name to a method, relay makes
 * the matching call, and the awaited report becomes a result record, while a thrown failure
 * becomes an error reply. handlesMethod uses the same name filter, so the names claimed and the
 * names answered stay the same set.
 */
#include "api/RecordingControlRelay.h"

#include "api/protocol/APIEnvelope.h"
#include "api/protocol/APIMethod.h"
#include "api/RecordingStatusFromControl.h"
#include "api/recordingcontrol/RecordingControl.h"

#include <exception>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The methods the relay answers, by the protocol's own names.
std::optional<APIMethod> relayedMethod(QStringView name) {
    const std::optional<APIMethod> method = apiMethodFromName(name);
    // An unknown name has no method value; status stands in for it because it is not one of the
    // six, so the default branch returns nothing.
    switch (method.value_or(APIMethod::status)) {
    case APIMethod::recordStart:
    case APIMethod::recordStop:
    case APIMethod::recordPause:
    case APIMethod::recordResume:
    case APIMethod::meetingStart:
    case APIMethod::meetingStop:
        return method;
    default:
        return std::nullopt;
    }
}

constexpr RecordingControlOrigin kRelayOrigin = RecordingControlOrigin::localAPI;

} // namespace

RecordingControlResult recordingControlResult(const RecordingControlReport& report) {
    RecordingControlResult result;
    result.outcome = report.outcome;
    result.message = report.message;
    result.recording = recordingStatusFromControl(report.status);
    result.noteId = report.noteID;
    // Without a note, text and noteStatus keep their defaults, while noteId is still taken from
    // the report.
    if (report.note) {
        result.text = report.note->text;
        result.noteStatus = report.note->status;
    }
    return result;
}

RecordingControlRelay::RecordingControlRelay(RecordingControl& control) : m_control(control) {}

bool RecordingControlRelay::handlesMethod(QStringView method) const {
    return relayedMethod(method).has_value();
}

APIErrorCode RecordingControlRelay::errorCode(RecordingControlError::Code code) {
    using Code = RecordingControlError::Code;
    switch (code) {
    case Code::modelNotReady:
    case Code::modelSwitching:
        return APIErrorCode::notReady;
    case Code::microphoneAccess:
    case Code::screenRecordingAccess:
    case Code::screenRecordingNeedsRestart:
        return APIErrorCode::permissionDenied;
    case Code::meetingInProgress:
    case Code::recordingInProgress:
    case Code::voiceTypingInProgress:
        return APIErrorCode::conflict;
    case Code::meetingUnsupported:
        return APIErrorCode::unsupported;
    case Code::previousRecordingSaving:
    case Code::meetingSaving:
    case Code::meetingStarting:
    case Code::didNotStart:
    case Code::cancelled:
        return APIErrorCode::notReady;
    }
    // Reached only by a value outside the listed codes; with no default branch the compiler can
    // warn when a new code is not mapped.
    return APIErrorCode::internal;
}

bool RecordingControlRelay::stopWaits(const LocalApiRequest& request) {
    return RecordingStopParams::fromParams(request.params()).wait;
}

// Named tasks, awaited by move: GCC destroys temporaries of a co_await
// expression twice.
QCoro::Task<RecordingControlReport> RecordingControlRelay::relay(APIMethod method, const LocalApiRequest& request) {
    switch (method) {
    case APIMethod::recordStart:
        return m_control.startRecording(kRelayOrigin);
    case APIMethod::recordStop:
        return m_control.stopRecording(kRelayOrigin, stopWaits(request));
    case APIMethod::recordPause:
        return m_control.pauseRecording(kRelayOrigin);
    case APIMethod::recordResume:
        return m_control.resumeRecording(kRelayOrigin);
    case APIMethod::meetingStart:
        return m_control.startMeeting(kRelayOrigin);
    // This is meetingStop, the one method of the six not listed above. The method has to come from
    // relayedMethod, since any other value would stop a meeting too.
    default:
        return m_control.stopMeeting(kRelayOrigin, stopWaits(request));
    }
}

QCoro::Task<QByteArray> RecordingControlRelay::handleRecordingMethod(const LocalApiRequest& request) {
    // Copies: the request need not outlive the first suspension.
    const qint64 id = request.head.id;
    const LocalApiRequest held = request;
    const std::optional<APIMethod> method = relayedMethod(held.head.method);
    // A name outside the six gets an empty array, not an error line.
    if (!method)
        co_return QByteArray();
    try {
        // relay is a plain function, so the wait flag is read and the control is called right
        // here; inside the try, a failure at that point also becomes an error reply.
        QCoro::Task<RecordingControlReport> request = relay(*method, held);
        const RecordingControlReport report = co_await std::move(request);
        co_return APIEnvelope::encodeResponse(id, recordingControlResult(report).toJson());
    } catch (const RecordingControlError& error) {
        co_return APIEnvelope::encodeErrorResponse(id, errorCode(error.code()), error.message());
    } catch (const std::exception& error) {
        co_return APIEnvelope::encodeErrorResponse(id, APIErrorCode::internal, QString::fromUtf8(error.what()));
    } catch (...) {
        co_return APIEnvelope::encodeErrorResponse(id, APIErrorCode::internal, u"Unknown failure"_s);
    }
}
