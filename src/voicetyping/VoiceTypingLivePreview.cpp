/*
 * Runs one live preview per dictation: start builds a controller and returns a sink that feeds its
 * tap, the tick loop awaits one controller round per period, and the feed and tail signals make
 * render rebuild the live text. Each run carries a token from a growing counter, which the loop
 * and render compare to notice that their run has ended or been replaced. Apart from destruction
 * of the preview, a run ends through finishRun, which tears it down and reports it.
 */
#include "voicetyping/VoiceTypingLivePreview.h"

#include "core/Clock.h"
#include "core/Error.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "core/TaskHandle.h"
#include "core/TimerSleep.h"
#include "voicetyping/LivePreviewTextRules.h"
#include "voicetyping/MeetingLivePreviewFeed.h"
#include "voicetyping/MeetingLivePreviewTap.h"
#include "voicetyping/VoiceTypingLiveText.h"
#include "voicetyping/VoiceTypingLivePreviewEngine.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// Rows are gathered from the newest back until about this many characters.
constexpr qsizetype kGatheredCharacters = 600;
// Rounds never come closer together than this, whatever the configuration.
constexpr double kShortestTickSeconds = 0.05;

// Rounds to the nearest millisecond instead of cutting off: 0.0016 s gives 2, not 1.
qint64 roundedMilliseconds(double seconds) {
    return std::llround(seconds * 1000.0);
}

} // namespace

struct VoiceTypingLivePreview::Run {
    QUuid sessionID;
    // Tells runs apart even when the same session is started twice, which the session id could
    // not.
    qint64 token = 0;
    // Shared with the tick loop while a round is awaited, so that a run
    // ended meanwhile does not pull the controller out from under it.
    std::shared_ptr<MeetingLivePreviewController> controller;
    std::shared_ptr<MeetingLivePreviewEngine> engine;
    double startedAt = 0.0;
    // Empty until the live text first becomes active; at the end this decides between the status
    // "on" and "silent".
    std::optional<double> firstWordAt;
    std::shared_ptr<TaskHandle> loop;
    std::vector<QMetaObject::Connection> subscriptions;
};

VoiceTypingLivePreview::VoiceTypingLivePreview(Services services, Configuration configuration, LogAction log,
                                               QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_text(new VoiceTypingLiveText(this)),
      m_configuration(configuration), m_log(std::move(log)) {
    // finishRun calls the log action without a check, and calling an empty std::function throws.
    if (!m_log)
        m_log = [](const QString& line) { logLine(line); };
}

VoiceTypingLivePreview::~VoiceTypingLivePreview() {
    // The process is ending: the run's work stops without a summary.
    if (m_run) {
        for (const QMetaObject::Connection& subscription : m_run->subscriptions)
            disconnect(subscription);
        // The loop's coroutine can outlive this object. It holds a QPointer, which reads null by
        // then, and sees the cancelled handle.
        if (m_run->loop)
            m_run->loop->cancel();
        if (const auto engine = std::dynamic_pointer_cast<VoiceTypingLivePreviewEngine>(m_run->engine))
            engine->cancelInFlight();
    }
}

MeetingLivePreviewController* VoiceTypingLivePreview::controller() const {
    return m_run ? m_run->controller.get() : nullptr;
}

VoiceTypingLivePreview::SampleSink VoiceTypingLivePreview::start(const QUuid& sessionID,
                                                                 std::shared_ptr<MeetingLivePreviewEngine> engine,
                                                                 std::function<bool()> isRecording, bool startLoop) {
    // Without a session id this ends whichever run is current, even one of the same session.
    stop(std::nullopt, u"superseded"_s);
    const qint64 token = ++m_nextToken;

    MeetingLivePreviewController::Parameters parameters;
    parameters.engine = engine;
    parameters.labelsSpeakers = false;
    // The failure limit of one goes with the tick loop, which ends the whole run as soon as the
    // controller reports a disabled reason.
    parameters.configuration = {
        .tickSeconds = m_configuration.tickSeconds,
        .backlogCapSamples = m_configuration.backlogCapSamples,
        .maxConsecutiveFailures = 1,
        .callTimeoutSeconds = m_configuration.callTimeoutSeconds,
        .microphoneSpeechEvidence = false,
        .skipsSilentRounds = true,
        .keepsTextAtStop = false,
        .maxSegmentSeconds = m_configuration.maxSegmentSeconds,
    };
    parameters.isRecording = std::move(isRecording);

    auto run = std::make_unique<Run>();
    run->sessionID = sessionID;
    run->token = token;
    run->controller =
        std::make_shared<MeetingLivePreviewController>(m_services.clock, m_services.timers, std::move(parameters));
    // The controller's own log lines are dropped; the summary line in finishRun reports the run.
    run->controller->log = [](const QString&) {};
    run->engine = std::move(engine);
    run->startedAt = m_services.clock.monotonicSeconds();
    MeetingLivePreviewController& controller = *run->controller;
    // Captures the token and not the run, so that render can ignore a signal belonging to an
    // earlier run.
    const auto renderThisRun = [this, token] { render(token); };
    run->subscriptions.push_back(
        connect(&controller.feed(), &MeetingLivePreviewFeed::rowsChanged, this, renderThisRun));
    run->subscriptions.push_back(
        connect(&controller.tail(), &MeetingLivePreviewTail::linesChanged, this, renderThisRun));
    // Has to come before the controller starts, because render finds the run through m_run. The
    // controller reference stays valid: it names the object behind the shared pointer, which the
    // move leaves in place.
    m_run = std::move(run);

    controller.start(false);
    if (startLoop) {
        // A configured 0.01 s is raised to 0.05 s and gives a 50 ms period; the default of 1.0 s
        // gives 1000 ms.
        const double period = std::max(m_configuration.tickSeconds, kShortestTickSeconds);
        m_run->loop = std::make_shared<TaskHandle>();
        // A QCoro task starts at once and runs to its first suspension. Letting the Task object go
        // detaches the coroutine instead of stopping it, so the handle kept in the run is what
        // ends it.
        const QCoro::Task<> looping = tickLoop(QPointer<VoiceTypingLivePreview>(this), m_services.timers, token,
                                               std::chrono::milliseconds(roundedMilliseconds(period)), m_run->loop);
    }
    // Captures the tap alone, so the recorder's thread touches no state of the preview or its run.
    return [tap = controller.tap()](const std::vector<float>& samples) {
        tap->append(samples, MeetingAudioStream::microphone);
    };
}

void VoiceTypingLivePreview::stop(const std::optional<QUuid>& sessionID, const QString& reason) {
    if (!m_run) {
        m_text->clear();
        return;
    }
    if (sessionID && *sessionID != m_run->sessionID)
        return;
    finishRun(std::move(m_run), reason, std::nullopt);
}

QCoro::Task<> VoiceTypingLivePreview::tickLoop(QPointer<VoiceTypingLivePreview> self, TimerSource& timers,
                                               qint64 token, std::chrono::milliseconds period,
                                               std::shared_ptr<TaskHandle> loop) {
    // Needed after each await: meanwhile the preview may be gone, without a run, or on a newer
    // one.
    const auto isCurrent = [&self, token] { return self && self->m_run && self->m_run->token == token; };
    try {
        while (!loop->isCancelled()) {
            // Sleeping comes first, so the first round starts one period after the run. The period
            // counts from the end of a round: with 1000 ms and rounds of 300 ms, rounds start
            // about 1300 ms apart.
            co_await sleepOnTimer(timers, period, loop->stopToken());
            if (loop->isCancelled() || !isCurrent())
                co_return;
            const std::shared_ptr<MeetingLivePreviewController> controller = self->m_run->controller;
            co_await controller->tick();
            if (!isCurrent())
                co_return;
            const std::optional<QString> disabled = controller->disabledReason();
            if (!disabled)
                continue;
            // The end of the recording is a normal end: it goes through stop, which passes no
            // failure message, so the failure action is not called. Other reasons become the
            // failure message.
            if (*disabled == u"not recording")
                self->stop(std::nullopt, u"recording_ended"_s);
            else
                self->finishRun(std::move(self->m_run), u"failed"_s, disabled);
            co_return;
        }
    } catch (...) {
        // A round is not meant to throw; should one, the preview must not
        // go on as if it still ran.
        const QString detail = errorLogValue(std::current_exception());
        logLine(u"[VoiceTypingLiveText] A preview round failed: "_s + redactedPathsInText(detail));
        // The failure action gets a fixed text; the redacted detail goes to the log only.
        if (isCurrent())
            self->finishRun(std::move(self->m_run), u"failed"_s, u"preview round failed"_s);
    }
}

void VoiceTypingLivePreview::finishRun(std::unique_ptr<Run> run, const QString& endReason,
                                       const std::optional<QString>& failureMessage) {
    // From here on there is no current run, so a stop or render reached from the steps below
    // cannot end or draw this one again.
    m_run.reset();
    // The tick loop may itself be the caller; it returns right after finishRun does.
    if (const std::shared_ptr<TaskHandle> loop = std::exchange(run->loop, nullptr))
        loop->cancel();
    // Disconnected before the controller stops, so that rows or lines changed by stopping no
    // longer reach render.
    for (const QMetaObject::Connection& subscription : std::exchange(run->subscriptions, {}))
        disconnect(subscription);
    run->controller->stop(endReason);
    if (const auto engine = std::dynamic_pointer_cast<VoiceTypingLivePreviewEngine>(run->engine))
        engine->cancelInFlight();
    m_text->clear();
    // The action may already start a new run. The steps after it use the local run, which still
    // owns the controller, and leave m_run alone.
    if (failureMessage && m_onFailure)
        m_onFailure(run->sessionID, *failureMessage);

    const MeetingLivePreviewController::Stats stats = run->controller->stats();
    Summary summary;
    summary.sessionID = run->sessionID;
    // A failure outranks text already shown: a run that fails after its first word reports
    // "failed", with the first-word time still filled in.
    summary.status = failureMessage ? u"failed"_s : run->firstWordAt ? u"on"_s : u"silent"_s;
    summary.endReason = endReason;
    if (run->firstWordAt)
        summary.firstWordMs = roundedMilliseconds(*run->firstWordAt - run->startedAt);
    summary.calls = stats.sealedCalls + stats.provisionalCalls;
    summary.failedCalls = stats.failedCalls;
    summary.skippedRounds = stats.skippedRounds;
    summary.procMs = roundedMilliseconds(stats.procSeconds);
    summary.maxCallMs = roundedMilliseconds(stats.maxCallSeconds);
    m_log(summaryLine(summary));
    if (m_onSummary)
        m_onSummary(summary);
}

void VoiceTypingLivePreview::render(qint64 token) {
    if (!m_run || m_run->token != token)
        return;
    const MeetingLivePreviewController& controller = *m_run->controller;
    const MeetingLivePreviewBoard::TailLine* openTail = nullptr;
    for (const MeetingLivePreviewBoard::TailLine& line : controller.tail().lines()) {
        if (line.stream == MeetingAudioStream::microphone)
            openTail = &line;
    }
    qsizetype count = openTail ? userPerceivedCharacterCount(openTail->ink) : 0;
    QStringList pieces;
    const std::vector<MeetingLivePreviewBoard::Row>& rows = controller.feed().rows();
    // The open tail's ink is counted first, being the newest text. With 100 characters of ink and
    // rows of 300, the newest row brings the count to 401 and the next to 702, so a third is not
    // taken. Rows are taken whole; the live text clips the excess.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        if (row->stream != MeetingAudioStream::microphone)
            continue;
        if (count >= kGatheredCharacters)
            break;
        pieces.prepend(row->text);
        // The extra one stands for the space that join puts between the pieces.
        count += userPerceivedCharacterCount(row->text) + 1;
    }
    // Ink counts as confirmed and follows the rows; only the gray part becomes tentative text.
    if (openTail && !openTail->ink.isEmpty())
        pieces.append(openTail->ink);
    const QString confirmed = stripTrailingEllipsis(pieces.join(u' '));
    const QString tentative = openTail ? openTail->gray : QString();
    m_text->update(confirmed, tentative);
    // The text's listeners may have ended the run.
    if (!m_run || m_run->token != token)
        return;
    // The text stays active through later updates, so the stored time is what limits the action to
    // once per run.
    if (!m_run->firstWordAt && m_text->isActive()) {
        m_run->firstWordAt = m_services.clock.monotonicSeconds();
        if (m_onFirstWord)
            m_onFirstWord(m_run->sessionID, roundedMilliseconds(*m_run->firstWordAt - m_run->startedAt));
    }
}

QString VoiceTypingLivePreview::summaryLine(const Summary& summary) {
    // The first eight hex digits are enough to match log lines: an id beginning 1b4e28ba-2fa1
    // prints as 1B4E28BA.
    const QString session = summary.sessionID.toString(QUuid::WithoutBraces).toUpper().left(8);
    const QString firstWord = summary.firstWordMs ? QString::number(*summary.firstWordMs) : u"none"_s;
    return u"[VoiceTypingLiveText] session="_s + session + u" status="_s + summary.status + u" end="_s +
           summary.endReason + u" first_word_ms="_s + firstWord + u" calls="_s + QString::number(summary.calls) +
           u" failed_calls="_s + QString::number(summary.failedCalls) + u" skipped_rounds="_s +
           QString::number(summary.skippedRounds) + u" proc_ms="_s + QString::number(summary.procMs) +
           u" max_call_ms="_s + QString::number(summary.maxCallMs);
}
