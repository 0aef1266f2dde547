#include "state/meeting/VirevidMeetingAppState.h"

#include "library/record/Message.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/library/LibraryState.h"
#include "state/meeting/MeetingState.h"
#include "recognition/NoteFollowUpWork.h"
#include "core/CancelledError.h"
#include "core/Error.h"
#include "core/Log.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/catalog/ASRBackend.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "state/languages/LanguagesState.h"
#include "state/systemspeech/SystemSpeechState.h"

#include <algorithm>
#include <exception>

using namespace Qt::Literals::StringLiterals;

VirevidMeetingAppState::VirevidMeetingAppState(VirevidState& state) : m_state(&state) {}

bool VirevidMeetingAppState::isAvailable() const {
    return !m_state.isNull();
}

bool VirevidMeetingAppState::isRecording() const {
    return m_state && m_state->isRecording();
}

bool VirevidMeetingAppState::isSoundEffectsEnabled() const {
    return !m_state || m_state->isSoundEffectsEnabled();
}

qint64 VirevidMeetingAppState::pendingModelSwitchCount() const {
    return m_state ? m_state->pendingModelSwitchCount : 0;
}

QString VirevidMeetingAppState::activeBackend() const {
    return m_state ? m_state->activeBackend() : QString();
}

std::shared_ptr<Message> VirevidMeetingAppState::message(const QUuid& id) const {
    if (!m_state)
        return nullptr;
    const auto& notes = m_state->messages();
    const auto found = std::find_if(notes.begin(), notes.end(), [&](const auto& note) { return note->id() == id; });
    return found == notes.end() ? nullptr : *found;
}

bool VirevidMeetingAppState::hasActiveMessage(const QUuid& id) const {
    return m_state && m_state->hasActiveMessage(id);
}

bool VirevidMeetingAppState::appendMessage(std::shared_ptr<Message> message) {
    if (!m_state)
        return false;
    auto notes = m_state->messages();
    notes.append(std::move(message));
    m_state->setMessages(std::move(notes));
    m_state->refreshMessageIndexCaches();
    return true;
}

bool VirevidMeetingAppState::saveMessages() {
    return m_state && m_state->library().saveMessages();
}

void VirevidMeetingAppState::generateAutoTitleIfEnabled(const QUuid& id) {
    if (m_state)
        m_state->services().followUpWork.generateAutoTitleIfEnabled(id);
}

// Named: the state library builds in unity batches.
namespace meeting_chunk_gate {

using Outcome = MeetingChunkTranscriptionOutcome;

constexpr double kChunkGateWaitSeconds = 30;
constexpr double kChunkSampleRate = 16'000;

QString errorDescription(const std::exception& error) {
    if (const auto* known = dynamic_cast<const Error*>(&error))
        return known->logDetail();
    return QString::fromUtf8(error.what());
}

// The recogniser's segments placed in its text, in order: the timing of the
// words the text is made of. None when a segment cannot be found where the
// order says it lies.
std::optional<QList<MeetingTimedWord>> timedWordsOf(const AppleSpeechTranscriptionResult& result) {
    QList<MeetingTimedWord> words;
    qsizetype from = 0;
    for (const AppleSpeechSegment& segment : result.segments) {
        const QString text = segment.text.trimmed();
        if (text.isEmpty())
            continue;
        const qsizetype at = result.text.indexOf(text, from);
        if (at < 0)
            return std::nullopt;
        words.append({at, text.size(), segment.startTime, segment.endTime});
        from = at + text.size();
    }
    if (words.isEmpty())
        return std::nullopt;
    return words;
}

// One chunk through the active engine while the gate is held. Only the
// system speech backend transcribes meeting chunks on this side so far.
QCoro::Task<Outcome> transcribeChunkWithActiveEngine(QPointer<VirevidState> state, std::vector<float> samples) {
    if (!state)
        co_return Outcome::failed();
    const QString backend = state->activeBackend();
    if (backend != asrBackendRawText(ASRBackend::appleSpeechTranscriber)) {
        logLine(u"MeetingASR", u"Chunk not transcribed: the active backend \""_s + backend +
                                   u"\" has no meeting chunk transcription on this system"_s);
        co_return Outcome::failed();
    }
    const std::shared_ptr<AppleSpeechTranscriberEngine> engine = state->services().appleSpeechEngine;
    if (!engine) {
        logLine(u"MeetingASR", u"Chunk not transcribed: the system speech engine is unavailable"_s);
        co_return Outcome::failed();
    }
    try {
        QCoro::Task<AppleSpeechCapabilitySnapshot> probing =
            state->systemSpeech().probeAppleSpeechCapability(state->languages().selectedLanguage());
        const AppleSpeechCapabilitySnapshot snapshot = co_await std::move(probing);
        if (!snapshot.resolvedLocaleIdentifier) {
            logLine(u"MeetingASR", u"Chunk not transcribed: no system speech locale for the selected language"_s);
            co_return Outcome::failed();
        }
        QCoro::Task<AppleSpeechTranscriptionResult> transcribing = engine->transcribeMeetingChunk(
            std::move(samples), kChunkSampleRate, *snapshot.resolvedLocaleIdentifier, QUuid::createUuid());
        const AppleSpeechTranscriptionResult result = co_await std::move(transcribing);
        if (result.text.trimmed().isEmpty())
            co_return Outcome::completed(std::nullopt, std::nullopt);
        co_return Outcome::completed(result.text, timedWordsOf(result));
    } catch (const std::exception& error) {
        logLine(u"MeetingASR", u"Chunk transcription failed: "_s + errorDescription(error));
        co_return Outcome::failed();
    }
}

} // namespace meeting_chunk_gate

QCoro::Task<MeetingChunkTranscriptionOutcome> VirevidMeetingAppState::transcribeMeetingChunkGated(std::vector<float> samples) {
    QPointer<VirevidState> state = m_state;
    if (!state)
        co_return MeetingChunkTranscriptionOutcome::failed();
    try {
        QCoro::Task<MeetingChunkTranscriptionOutcome> gated = state->transcriptionGate.acquireTranscriptionGate(
            TranscriptionGateOperation::meetingChunk, meeting_chunk_gate::kChunkGateWaitSeconds,
            [state, samples = std::move(samples)]() mutable {
                return meeting_chunk_gate::transcribeChunkWithActiveEngine(state, std::move(samples));
            });
        co_return co_await std::move(gated);
    } catch (const CancelledError&) {
        logLine(u"MeetingASR", u"Chunk cancelled while waiting for the transcription gate"_s);
    } catch (const std::exception& error) {
        logLine(u"MeetingASR", u"Chunk gate failed: "_s + meeting_chunk_gate::errorDescription(error));
    }
    co_return MeetingChunkTranscriptionOutcome::failed();
}

void VirevidMeetingAppState::setMeetingReTranscriptionBudgetToken(std::optional<QUuid> token) {
    if (m_state)
        m_state->meetings().meetingReTranscriptionBudgetToken = token;
}
