#pragma once

#include "voicetyping/VoiceTypingPasteTrace.h"
#include "voicetyping/VoiceTypingTextInserter.h"

#include <QHash>

class AccessibilityService;
class Clock;
class KeyEventPoster;
class Pasteboard;
class RunningApplications;
class SettingsStore;
class TimerSource;
struct RunningApplication;

// The voice-typing text inserter: writes the transcript to the clipboard as
// one marked item, makes sure the target application is frontmost, posts its
// paste chord (and Return when auto-submit is on), waits a dwell and puts the
// user's clipboard back, touching the clipboard only while it still holds its
// own item. xterm's transaction runs on the primary selection, which is what
// its Shift+Insert pastes. The program has one. GUI thread; every wait sleeps
// on the timer source.
class PastingVoiceTypingTextInserter final : public VoiceTypingTextInserter {
public:
    struct Services {
        Pasteboard& clipboard;
        Pasteboard& primarySelection;
        RunningApplications& applications;
        KeyEventPoster& keys;
        AccessibilityService& accessibility;
        const SettingsStore& settings;
        const Clock& clock;
        TimerSource& timers;
    };

    explicit PastingVoiceTypingTextInserter(Services services);

    QCoro::Task<VoiceTypingInsertionResult> insert(QString text, std::optional<ApplicationTarget> dictationStartPID,
                                                   VoiceTypingPasteTarget pasteTarget,
                                                   SessionQuestion isSessionCurrent, PasteAction onPasteIssued,
                                                   std::stop_token stop) override;

    bool isInserting() const { return m_isInserting; }

private:
    struct Insertion;

    QCoro::Task<VoiceTypingInsertionResult> runInsertion(const Insertion& insertion);

    // Memoised per identifier for the life of the process.
    bool isSlowPasteApp(const std::optional<RunningApplication>& application);
    qint64 elapsedMilliseconds() const;

    Services m_services;
    bool m_isInserting = false;
    QHash<QString, bool> m_slowPasteCache;
    VoiceTypingPasteTrace m_trace;
};
