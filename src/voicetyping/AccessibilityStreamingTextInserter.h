#pragma once

#include "platform/accessibility/FocusedElements.h"
#include "voicetyping/VoiceTypingStreamingTextInserter.h"

#include <QObject>

#include <memory>

class AccessibilityService;
class KeyEventPoster;
class RunningApplications;
class SettingsStore;
class TimerSource;
template <typename T>
class OneShotResult;

// The streaming inserter: types a live dictation into the focused field of
// the bound application through the Accessibility service and posted keys,
// one difference at a time, and stops for good once the target is no longer
// the same. GUI thread.
//
// The focused element comes from the accessibility bus, which answers
// asynchronously: binding (at construction or at key release) starts the
// question, and the next update awaits its answer before it compares. Updates
// and commits take turns in call order, so one that arrives while another
// waits for the bus or for typing starts when that one has finished.
class AccessibilityStreamingTextInserter final
    : public VoiceTypingStreamingTextInserter,
      public std::enable_shared_from_this<AccessibilityStreamingTextInserter> {
    struct Key {
        explicit Key() = default;
    };

public:
    // Application-wide services: they outlive every inserter and its
    // auto-submit step.
    struct Services {
        AccessibilityService& accessibility;
        FocusedElements& focusedElements;
        RunningApplications& applications;
        KeyEventPoster& keys;
        TimerSource& timers;
        SettingsStore& settings;
    };

    // Held by shared pointer only: updates keep the inserter alive while they
    // wait, and the auto-submit step holds it weakly.
    static std::shared_ptr<AccessibilityStreamingTextInserter> make(Services services, bool bindAtKeyRelease);
    AccessibilityStreamingTextInserter(Key, Services services, bool bindAtKeyRelease);
    ~AccessibilityStreamingTextInserter() override;

    void bindTargetAtKeyRelease() override;
    QCoro::Task<bool> update(QString text, std::function<void()> onFirstKeystroke = {}) override;
    QCoro::Task<VoiceTypingLiveInsertionDisposition> commitFinalText(QString text) override;
    QString displayedText() const override { return m_displayedText; }
    std::optional<QString> fallbackReason() const override { return m_fallbackReason; }

    // Whether `current` is the bound element: the same object, or one whose
    // signature matches the bound one where either has something to compare.
    bool matchesBoundFocus(const FocusedElement& current) const;

private:
    class Turn;

    QCoro::Task<Turn> takeTurn();
    void bindTo(qint32 processID);
    QCoro::Task<bool> ensureTarget();
    QCoro::Task<bool> applyUpdate(QString text, std::function<void()> onFirstKeystroke);
    bool postDeletions(qsizetype count);
    bool targetIsFrontmost() const;
    void stopIncrementalInput(const QString& reason);
    void stopAsTargetChangedOr(const QString& reason);
    static QCoro::Task<> submitAfterDelay(std::weak_ptr<AccessibilityStreamingTextInserter> inserter,
                                          Services services, qint32 targetProcessID);

    Services m_services;
    std::optional<qint32> m_targetPID;
    bool m_awaitsReleaseBinding = false;
    std::optional<FocusedElement> m_targetElement;
    std::optional<FocusSignature> m_targetSignature;
    // The bus's answer for the element focused when the target was bound,
    // until an update takes it.
    std::optional<QCoro::Task<std::optional<FocusedElement>>> m_pendingBinding;
    QString m_displayedText;
    bool m_targetWasLost = false;
    bool m_unavailableWasLogged = false;
    std::optional<QString> m_fallbackReason;
    // Settled when the latest update or commit has finished.
    std::shared_ptr<OneShotResult<void>> m_lastTurn;
    QObject m_anchor;
};

// Makes an AccessibilityStreamingTextInserter over the application's services.
class AccessibilityStreamingTextInserterFactory final : public VoiceTypingStreamingTextInserterFactory {
public:
    explicit AccessibilityStreamingTextInserterFactory(AccessibilityStreamingTextInserter::Services services)
        : m_services(services) {}
    std::shared_ptr<VoiceTypingStreamingTextInserter> make(bool bindAtKeyRelease) override;

private:
    AccessibilityStreamingTextInserter::Services m_services;
};
