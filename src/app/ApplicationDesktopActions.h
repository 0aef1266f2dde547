#pragma once

#include "api/intents/RecordingIntents.h"
#include "platform/instance/SingleInstance.h"

#include <QObject>
#include <QString>

#include <functional>

class AppToastQueue;
class Clock;
class RecordingControl;
class TimerSource;
class VirevidState;

// The desktop actions in the running program: the session bus's five with
// their answers, and the launcher's four, handed over by a later launch,
// whose failure shows as the app toast for 4 s. A launcher action that
// arrives before start-up has ended waits for its end, as opened files do.
// GUI thread.
class ApplicationDesktopActions final : public QObject {
    Q_OBJECT
public:
    static constexpr double kFailureToastSeconds = 4;

    struct Services {
        // The process-wide recording control; null while it cannot be had.
        std::function<RecordingControl*()> recordingControl;
        // The live app state; null before it exists and after it went.
        std::function<VirevidState*()> state;
        const Clock* clock = nullptr;
        TimerSource* timers = nullptr;
        // Null where there is no window to show toasts in.
        std::function<AppToastQueue*()> toasts;
    };

    explicit ApplicationDesktopActions(Services services, QObject* parent = nullptr);

    // Serves the bus's interface and takes the launcher's hand-overs.
    void serve(SingleInstance& instance);
    // A launcher action by its id, as --action and a hand-over give it.
    void runLauncherAction(const QString& actionId);
    // One action for a caller that waits for its answer.
    void run(DesktopAction action, DesktopActionDone done);

private:
    IntentContext context() const;
    void start(DesktopAction action);

    Services m_services;
};
