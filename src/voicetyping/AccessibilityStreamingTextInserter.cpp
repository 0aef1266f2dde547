/*
 * Types a growing dictation text into another application by deleting from the first difference
 * onwards and typing the new rest, with m_displayedText as the record of the last text fully
 * applied. update() and commitFinalText() both take a turn, then applyUpdate() confirms the target
 * through ensureTarget() before it posts keys. A lost target or failed key sets m_targetWasLost,
 * after which further updates return false. A completed commit may also start a detached step that
 * presses Return.
 */
#include "voicetyping/AccessibilityStreamingTextInserter.h"

#include "core/GraphemeClusters.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/TimerSleep.h"
#include "platform/apps/RunningApplications.h"
#include "platform/keyboard/KeyEventPoster.h"
#include "platform/keyboard/KeyboardEvents.h"
#include "voicetyping/AccessibilityService.h"
#include "voicetyping/VoiceTypingSettings.h"

#include <chrono>
#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kLogTag = u"VoiceTypingLive";
constexpr std::chrono::milliseconds kAutoSubmitDelay{150};

} // namespace

// Ends its update's or commit's turn however the coroutine leaves, and so
// lets the next one start (through the event loop, never inside this call).
class AccessibilityStreamingTextInserter::Turn {
public:
    explicit Turn(std::shared_ptr<OneShotResult<void>> done) : m_done(std::move(done)) {}
    // The source gives up its record, so a turn moved out of takeTurn() is ended once, by its last
    // holder, and not when the local object dies.
    Turn(Turn&& other) noexcept : m_done(std::exchange(other.m_done, {})) {}
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
        if (m_done)
            m_done->resolve();
    }

private:
    std::shared_ptr<OneShotResult<void>> m_done;
};

std::shared_ptr<AccessibilityStreamingTextInserter> AccessibilityStreamingTextInserter::make(Services services,
                                                                                             bool bindAtKeyRelease) {
    return std::make_shared<AccessibilityStreamingTextInserter>(Key{}, services, bindAtKeyRelease);
}

// Runs before any shared pointer owns the object, so nothing called from here, bindTo() included,
// may use shared_from_this().
AccessibilityStreamingTextInserter::AccessibilityStreamingTextInserter(Key, Services services, bool bindAtKeyRelease)
    : m_services(services), m_lastTurn(std::make_shared<OneShotResult<void>>()) {
    // No turn precedes the first one, so its record is settled from the start and the first update
    // does not wait.
    m_lastTurn->resolve();
    if (bindAtKeyRelease) {
        m_awaitsReleaseBinding = true;
        return;
    }
    // No own-application check here: only the binding at key release
    // refuses this program.
    // Live input reaches its target through the accessibility bus, which
    // knows applications by process: one known only by its window is none.
    if (const std::optional<RunningApplication> front = m_services.applications.frontmostApplication();
        front && front->processID > 0)
        bindTo(front->processID);
}

AccessibilityStreamingTextInserter::~AccessibilityStreamingTextInserter() = default;

// Clears the waiting flag before the checks, so a second call does nothing and a refused binding
// is final. Until this has run, applyUpdate() returns false without marking the target as lost, so
// early updates do not prevent later ones.
void AccessibilityStreamingTextInserter::bindTargetAtKeyRelease() {
    if (!m_awaitsReleaseBinding)
        return;
    m_awaitsReleaseBinding = false;
    const std::optional<RunningApplication> front = m_services.applications.frontmostApplication();
    if (!front || front->processID <= 0) {
        stopIncrementalInput(u"no_frontmost_app_at_release"_s);
        return;
    }
    if (front->processID == m_services.applications.currentProcessID()) {
        stopIncrementalInput(u"release_target_is_murmurscribe"_s);
        return;
    }
    bindTo(front->processID);
    logLine(kLogTag, u"Input target bound at key release");
}

void AccessibilityStreamingTextInserter::bindTo(qint32 processID) {
    m_targetPID = processID;
    // The process counts as the target at once, while the element follows when the bus answers. If
    // that answer is empty, ensureTarget() binds the element that has focus at an update instead.
    m_pendingBinding.emplace(m_services.focusedElements.focusedElement(processID));
}

QCoro::Task<AccessibilityStreamingTextInserter::Turn> AccessibilityStreamingTextInserter::takeTurn() {
    // Swapped before the first suspension, so the chain follows the order of calls. With A
    // running, B waits on A's record and C on B's, and each leaves a fresh record for its
    // successor.
    const std::shared_ptr<OneShotResult<void>> previous =
        std::exchange(m_lastTurn, std::make_shared<OneShotResult<void>>());
    Turn mine(m_lastTurn);
    co_await previous->wait(m_anchor);
    co_return std::move(mine);
}

QCoro::Task<bool> AccessibilityStreamingTextInserter::update(QString text, std::function<void()> onFirstKeystroke) {
    // The coroutine uses members after each suspension. Being declared before the turn, this
    // pointer is released after the turn has ended.
    const std::shared_ptr<AccessibilityStreamingTextInserter> self = shared_from_this();
    const Turn turn = co_await takeTurn();
    co_return co_await applyUpdate(std::move(text), std::move(onFirstKeystroke));
}

QCoro::Task<VoiceTypingLiveInsertionDisposition> AccessibilityStreamingTextInserter::commitFinalText(QString text) {
    const std::shared_ptr<AccessibilityStreamingTextInserter> self = shared_from_this();
    // After the update in flight: it may still type the first text.
    const Turn turn = co_await takeTurn();
    // With nothing typed, the whole text can still go in by another route; once some text stands
    // in the target, a failure below reports it as preserved instead. A reason set earlier is
    // kept.
    if (m_displayedText.isEmpty()) {
        if (!m_fallbackReason)
            m_fallbackReason = u"no_live_text_inserted"_s;
        co_return VoiceTypingLiveInsertionDisposition::fallbackToAtomicPaste;
    }
    if (!co_await applyUpdate(std::move(text), {}))
        co_return VoiceTypingLiveInsertionDisposition::partialTextPreserved;
    if (m_targetPID && VoiceTypingSettings::voiceTypingAutoSubmit.read(m_services.settings)) {
        // Not awaited: the task runs on by itself once its handle is gone.
        const QCoro::Task<> submitting = submitAfterDelay(weak_from_this(), m_services, *m_targetPID);
    }
    co_return VoiceTypingLiveInsertionDisposition::completed;
}

QCoro::Task<bool> AccessibilityStreamingTextInserter::ensureTarget() {
    if (m_targetWasLost)
        co_return false;
    if (!m_services.accessibility.checkAccessibilityPermission()) {
        stopIncrementalInput(u"accessibility_denied"_s);
        co_return false;
    }
    if (!m_targetPID || !targetIsFrontmost()) {
        stopIncrementalInput(u"target_app_changed"_s);
        co_return false;
    }
    if (m_pendingBinding) {
        // Taken out of the member before the wait, so the answer is consumed once and later
        // updates go straight to the comparison.
        const QCoro::Task<std::optional<FocusedElement>> binding = *std::exchange(m_pendingBinding, std::nullopt);
        m_targetElement = co_await binding;
        if (m_targetElement)
            m_targetSignature = FocusSignature::capture(*m_targetElement);
    }
    // Asked anew at each update, because focus can move to another field while the same
    // application stays in front.
    const std::optional<FocusedElement> current = co_await m_services.focusedElements.focusedElement(*m_targetPID);
    if (!current) {
        if (!m_unavailableWasLogged) {
            logLine(kLogTag, u"Using app-scoped input target: focused_element_unavailable");
            m_unavailableWasLogged = true;
        }
        // Drops a reason left by a commit that found nothing typed; a reason from a stop never
        // gets this far.
        m_fallbackReason.reset();
        co_return true;
    }
    if (m_targetElement) {
        if (!matchesBoundFocus(*current)) {
            stopIncrementalInput(u"focused_element_changed"_s);
            co_return false;
        }
        m_fallbackReason.reset();
        co_return true;
    }
    m_targetElement = current;
    m_targetSignature = FocusSignature::capture(*current);
    m_fallbackReason.reset();
    logLine(kLogTag, u"Input target bound on first model update");
    co_return true;
}

// Edits by grapheme cluster, since one delete key is posted per cluster. From "hello wrld" to
// "hello world" the first 7 characters are common, so 10 - 7 = 3 deletions are posted and "orld"
// is typed. m_displayedText changes only when the whole edit went through.
QCoro::Task<bool> AccessibilityStreamingTextInserter::applyUpdate(QString text,
                                                                  std::function<void()> onFirstKeystroke) {
    if (m_awaitsReleaseBinding || !co_await ensureTarget())
        co_return false;

    const QList<qsizetype> shown = graphemeClusterBoundaries(m_displayedText);
    const QList<qsizetype> wanted = graphemeClusterBoundaries(text);
    // Boundaries: n characters give n + 1 positions, the first one 0.
    qsizetype common = 0;
    while (common + 1 < shown.size() && common + 1 < wanted.size()) {
        const QStringView before = QStringView(m_displayedText).sliced(shown[common], shown[common + 1] - shown[common]);
        const QStringView after = QStringView(text).sliced(wanted[common], wanted[common + 1] - wanted[common]);
        if (before != after)
            break;
        ++common;
    }
    const qsizetype deletions = shown.size() - 1 - common;
    if (deletions > 0 && !postDeletions(deletions))
        co_return false;

    // When all of `text` is already shown, wanted[common] equals its length and the tail is empty.
    // That covers a shortened, an unchanged and an empty text, and onFirstKeystroke is then not
    // run.
    const QString tail = text.sliced(wanted[common]);
    if (tail.isEmpty()) {
        m_displayedText = text;
        co_return true;
    }
    if (!co_await m_services.accessibility.typeText(tail, *m_targetPID, std::move(onFirstKeystroke))) {
        stopAsTargetChangedOr(u"typing_failed"_s);
        co_return false;
    }
    m_displayedText = text;
    co_return true;
}

// The frontmost application is asked before each key as well, so a switch in the middle ends the
// run. Keys posted up to then are not taken back.
bool AccessibilityStreamingTextInserter::postDeletions(qsizetype count) {
    bool posted = m_services.accessibility.checkAccessibilityPermission() && targetIsFrontmost() &&
                  m_services.keys.canPost();
    // Back to back: the target handles them in order without a pause.
    for (qsizetype i = 0; posted && i < count; ++i)
        posted = targetIsFrontmost() && m_services.keys.postKeyStroke(VirtualKeyCode::deleteKey, 0);
    if (!posted)
        stopAsTargetChangedOr(u"delete_failed"_s);
    return posted;
}

bool AccessibilityStreamingTextInserter::targetIsFrontmost() const {
    const std::optional<RunningApplication> front = m_services.applications.frontmostApplication();
    return m_targetPID && front && front->processID == *m_targetPID;
}

// Final for this inserter: nothing sets m_targetWasLost back, so a new target needs a new
// inserter.
void AccessibilityStreamingTextInserter::stopIncrementalInput(const QString& reason) {
    m_targetWasLost = true;
    m_fallbackReason = reason;
    logLine(kLogTag, u"Incremental input stopped: "_s + reason);
}

void AccessibilityStreamingTextInserter::stopAsTargetChangedOr(const QString& reason) {
    stopIncrementalInput(targetIsFrontmost() ? reason : u"target_app_changed"_s);
}

bool AccessibilityStreamingTextInserter::matchesBoundFocus(const FocusedElement& current) const {
    if (m_targetElement && m_targetElement->isSameElement(current))
        return true;
    // Without a bound element the answer is no, so an inserter that worked by process alone gets
    // no automatic Return.
    if (!m_targetSignature)
        return false;
    if (!m_targetSignature->hasIdentifier() && !m_targetSignature->hasGeometry())
        return false;
    const FocusSignature captured = FocusSignature::capture(current);
    if (!captured.hasIdentifier() && !captured.hasGeometry())
        return false;
    return FocusSignature::matches(captured, *m_targetSignature);
}

// Static, with its own copy of the services, because it may outlive the inserter. It holds no
// strong pointer during a wait, so releasing the inserter cancels the Return.
QCoro::Task<> AccessibilityStreamingTextInserter::submitAfterDelay(
    std::weak_ptr<AccessibilityStreamingTextInserter> inserter, Services services, qint32 targetProcessID) {
    try {
        // No stop token: the wait always runs to its end.
        co_await sleepOnTimer(services.timers, kAutoSubmitDelay);
        const auto targetInFront = [&services, targetProcessID] {
            const std::optional<RunningApplication> front = services.applications.frontmostApplication();
            return front && front->processID == targetProcessID;
        };
        if (inserter.expired() || !targetInFront())
            co_return;
        const std::optional<FocusedElement> current = co_await services.focusedElements.focusedElement(targetProcessID);
        // Looked at again after the bus answered: the session may have
        // released the inserter meanwhile.
        const std::shared_ptr<AccessibilityStreamingTextInserter> alive = inserter.lock();
        // Tested after the last suspension, because focus or application may have changed during
        // the bus call; an unknown element also means no Return.
        if (!alive || !current || !alive->matchesBoundFocus(*current) || !targetInFront() || !services.keys.canPost())
            co_return;
        const quint64 flags = VoiceTypingSettings::voiceTypingAutoSubmitUseCommand.read(services.settings)
                                  ? KeyEventFlags::command
                                  : 0;
        services.keys.postKeyStroke(VirtualKeyCode::returnKey, flags);
    } catch (const std::exception& error) {
        logLine(kLogTag, u"Auto-submit failed: "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        logLine(kLogTag, u"Auto-submit failed");
    }
}

std::shared_ptr<VoiceTypingStreamingTextInserter> AccessibilityStreamingTextInserterFactory::make(
    bool bindAtKeyRelease) {
    return AccessibilityStreamingTextInserter::make(m_services, bindAtKeyRelease);
}
