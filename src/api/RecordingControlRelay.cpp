#include "api/RecordingControlRelay.h"

#include "api/protocol/APIEnvelope.h"
#include "api/recordingcontrol/RecordingControl.h"

#include <array>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kRelayRecordStart = u"record.start";
constexpr QStringView kRelayRecordStop = u"record.stop";
constexpr QStringView kRelayRecordPause = u"record.pause";
constexpr QStringView kRelayRecordResume = u"record.resume";
constexpr QStringView kRelayMeetingStart = u"meeting.start";
constexpr QStringView kRelayMeetingStop = u"meeting.stop";

constexpr std::array<QStringView, 6> kRelayMethods{kRelayRecordStart, kRelayRecordStop,   kRelayRecordPause,
                                              kRelayRecordResume, kRelayMeetingStart, kRelayMeetingStop};

constexpr RecordingControlOrigin kRelayOrigin = RecordingControlOrigin::localAPI;

} // namespace

RecordingControlResult recordingControlResult(const RecordingControlReport& report) {
    RecordingControlResult result;
    result.outcome = report.outcome;
    result.message = report.message;
    result.recording = recordingStatusFromControl(report.status);
    result.noteId = report.noteID;
    if (report.note) {
        result.text = report.note->text;
        result.noteStatus = report.note->status;
    }
    return result;
}

RecordingControlRelay::RecordingControlRelay(RecordingControl& control) : m_control(control) {}

bool RecordingControlRelay::handlesMethod(QStringView method) const {
    for (const QStringView name : kRelayMethods) {
        if (method == name)
            return true;
    }
    return false;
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
    return APIErrorCode::internal;
}

bool RecordingControlRelay::stopWaits(const LocalApiRequest& request) {
    return RecordingStopParams::fromParams(request.params()).wait;
}

// Named tasks, awaited by move: GCC destroys temporaries of a co_await
// expression twice.
QCoro::Task<RecordingControlReport> RecordingControlRelay::relay(QStringView method, const LocalApiRequest& request) {
    if (method == kRelayRecordStart)
        return m_control.startRecording(kRelayOrigin);
    if (method == kRelayRecordStop)
        return m_control.stopRecording(kRelayOrigin, stopWaits(request));
    if (method == kRelayRecordPause)
        return m_control.pauseRecording(kRelayOrigin);
    if (method == kRelayRecordResume)
        return m_control.resumeRecording(kRelayOrigin);
    if (method == kRelayMeetingStart)
        return m_control.startMeeting(kRelayOrigin);
    return m_control.stopMeeting(kRelayOrigin, stopWaits(request));
}

QCoro::Task<QByteArray> RecordingControlRelay::handleRecordingMethod(const LocalApiRequest& request) {
    // Copies: the request need not outlive the first suspension.
    const qint64 id = request.head.id;
    const LocalApiRequest held = request;
    if (!handlesMethod(held.head.method))
        co_return QByteArray();
    try {
        QCoro::Task<RecordingControlReport> request = relay(held.head.method, held);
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
