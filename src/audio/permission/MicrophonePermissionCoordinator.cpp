/*
 * Answers requests for microphone access from the system's status where it is decided, and
 * otherwise gathers the callers behind one prompt. The system's answer and a deadline timer then
 * race to settle that prompt: whichever takes the waiting completions first under the lock answers
 * them, and the other finds none. The state they share sits in a block held by shared pointer, so
 * an answer arriving after the coordinator is gone touches nothing of it. Completions are called
 * with the lock released.
 */
#include "audio/permission/MicrophonePermissionCoordinator.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <mutex>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Also false when there is no application object.
bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The application object lives for the process, so a call queued on it is
// never lost; what it reaches is checked when it runs.
template <typename F>
void onMainQueue(F&& call) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(call), Qt::QueuedConnection);
}

// Runs without the lock, so a completion may call requestAccess again.
void callAll(const std::vector<MicrophonePermissionCoordinator::Completion>& completions, bool granted) {
    for (const auto& completion : completions)
        completion(granted);
}

} // namespace

// What the system's answer, arriving on any thread, may touch. `owner` is
// read and written on the main thread only.
struct MicrophonePermissionCoordinator::Shared {
    std::mutex lock;
    bool requestInFlight = false;
    // Never set back: a prompt that timed out is not repeated by this coordinator.
    bool didRequestThisLaunch = false;
    std::vector<Completion> pendingCompletions;
    // Numbers the prompts, so that a late answer or timer can settle its own prompt and no other.
    unsigned long long generation = 0;
    MicrophonePermissionCoordinator* owner = nullptr;

    // The waiting callers of this prompt, once: empty when the prompt was
    // already settled (by its answer or by the deadline).
    std::vector<Completion> settle(unsigned long long prompt) {
        std::lock_guard guard(lock);
        if (!requestInFlight || generation != prompt)
            return {};
        std::vector<Completion> moved = std::move(pendingCompletions);
        // A moved-from vector has no guaranteed content; clearing it makes sure no completion is
        // answered twice.
        pendingCompletions.clear();
        requestInFlight = false;
        return moved;
    }
};

MicrophonePermissionCoordinator::MicrophonePermissionCoordinator(MicrophoneAuthorization& authorization,
                                                                 TimerSource& timers)
    : m_authorization(authorization), m_timers(timers), m_shared(std::make_shared<Shared>()),
      m_anchor(std::make_unique<QObject>()) {
    m_shared->owner = this;
}

// Both steps belong on the main thread: the timer goes first because its callback holds `this`,
// and clearing the owner makes calls still waiting in the main queue drop out.
MicrophonePermissionCoordinator::~MicrophonePermissionCoordinator() {
    m_deadline.reset();
    m_shared->owner = nullptr;
}

void MicrophonePermissionCoordinator::requestAccess(Completion completion) {
    switch (m_authorization.status()) {
    case MicrophoneAuthorizationStatus::authorized:
        deliver(true, std::move(completion));
        return;
    case MicrophoneAuthorizationStatus::notDetermined:
        break;
    // Denied, restricted and any other status are refused without a prompt.
    default:
        deliver(false, std::move(completion));
        return;
    }

    // One lock spans the test and the change, so two threads cannot both start a prompt. With
    // three calls at once, the first starts generation 1, the other two join its list, and one
    // answer serves all three.
    std::unique_lock guard(m_shared->lock);
    if (m_shared->requestInFlight) {
        m_shared->pendingCompletions.push_back(std::move(completion));
        return;
    }
    if (!m_shared->didRequestThisLaunch) {
        m_shared->pendingCompletions.push_back(std::move(completion));
        m_shared->requestInFlight = true;
        m_shared->didRequestThisLaunch = true;
        const unsigned long long generation = ++m_shared->generation;
        // Must be released first: armDeadline and settle take the same non-recursive mutex, and
        // would deadlock if reached from startPrompt on this thread.
        guard.unlock();
        startPrompt(generation);
        return;
    }
    guard.unlock();
    logLine(u"MicrophonePermissionCoordinator: still .notDetermined after this launch's request — refusing without "
            u"prompt (restart app to re-request)");
    deliver(false, std::move(completion));
}

void MicrophonePermissionCoordinator::startPrompt(unsigned long long generation) {
    // On the main thread the deadline is armed before the system is asked, so even an immediate
    // answer finds a timer to cancel. From another thread the arming is queued and may run after
    // the answer, which armDeadline checks for.
    if (onMainThread()) {
        armDeadline(generation);
    } else {
        onMainQueue([weak = std::weak_ptr<Shared>(m_shared), generation] {
            if (const auto shared = weak.lock(); shared && shared->owner)
                shared->owner->armDeadline(generation);
        });
    }

    m_authorization.requestAccess([weak = std::weak_ptr<Shared>(m_shared), generation](bool granted) {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
            return;
        // After the deadline the callers were already told "not granted"; later
        // requests read the status this answer left.
        std::vector<Completion> moved = shared->settle(generation);
        if (moved.empty())
            return;
        // The prompt is already settled here, so a deadline firing before this call runs finds no
        // callers and stays silent. The timer itself is touched on the main thread alone, hence
        // the reset inside the queued call.
        onMainQueue([weak, moved = std::move(moved), granted] {
            const auto alive = weak.lock();
            if (!alive || !alive->owner)
                return;
            alive->owner->m_deadline.reset();
            callAll(moved, granted);
        });
    });
}

void MicrophonePermissionCoordinator::armDeadline(unsigned long long generation) {
    {
        std::lock_guard guard(m_shared->lock);
        // A queued arming can come after the answer; a timer started then would have nobody to
        // answer.
        if (!m_shared->requestInFlight || m_shared->generation != generation)
            return;
    }
    m_deadline = m_timers.singleShot(kAnswerTimeout, m_anchor.get(),
                                     [this, generation] { expirePrompt(generation); });
}

void MicrophonePermissionCoordinator::expirePrompt(unsigned long long generation) {
    const std::vector<Completion> moved = m_shared->settle(generation);
    if (moved.empty())
        return;
    logLine(u"MicrophonePermissionCoordinator: no answer to the access request after %1 s — answering not granted"_s.arg(
        kAnswerTimeout.count()));
    callAll(moved, false);
}

// On the main thread the completion runs before requestAccess returns, so a caller must have its
// own state ready beforehand.
void MicrophonePermissionCoordinator::deliver(bool granted, Completion completion) {
    if (onMainThread()) {
        completion(granted);
        return;
    }
    onMainQueue([completion = std::move(completion), granted] { completion(granted); });
}

bool MicrophonePermissionCoordinator::isAuthorized() const {
    return m_authorization.status() == MicrophoneAuthorizationStatus::authorized;
}

bool MicrophonePermissionCoordinator::isDeniedOrRestricted() const {
    const MicrophoneAuthorizationStatus status = m_authorization.status();
    return status == MicrophoneAuthorizationStatus::denied || status == MicrophoneAuthorizationStatus::restricted;
}

MicrophoneAuthorizationStatus MicrophonePermissionCoordinator::authorizationStatus() const {
    return m_authorization.status();
}
