#pragma once

#include "core/Clock.h"
#include "meeting/capture/ScreenRecordingRelaunch.h"
#include "recognition/applespeech/AppleSpeechTransientAssetPolicy.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DetachedProcessLauncher;
class QObject;
class SettingsStore;

// The application restarting itself in place: a small shell helper waits
// for this process to end and then starts the program again, and the
// application is asked to quit through its one quit path. Refused while the
// application is busy. GUI thread.
class AppRelaunch final : public ScreenRecordingRelaunch {
public:
    struct Services {
        // The app-wide busy flags now; any set refuses the restart.
        std::function<AppleSpeechTransientAssetPolicy::RestartBlockers()> restartBlockers;
        // The floating recorder panel in its busy state, and its hide.
        std::function<void()> showBusyPanel;
        std::function<void()> hideBusyPanel;
        // The status menu's line; empty while there is no status item.
        std::function<void(const QString& text)> updateStatusText;
        DetachedProcessLauncher& launcher;
        // The application's terminate request. When the quit goes ahead the
        // process ends inside it; a return means the quit was refused.
        std::function<void()> terminate;
        SettingsStore& defaults;
        const Clock& clock;
        TimerSource& timers;
        qint64 processId = 0;
        // The program the helper starts again.
        QString executablePath;
    };

    explicit AppRelaunch(Services services);
    ~AppRelaunch() override;

    // Both return only when the restart did not happen, and then false.
    // `logTag` heads every line, bare ("Apple Speech") or in brackets.
    bool relaunchApp(const QString& logTag);
    // Also leaves the restart-to-finish marker for the next launch.
    bool relaunchForScreenRecordingPermission(const QString& logTag) override;

    // "/bin/sh" runs this with the program's path as $0: it waits up to 60 s
    // (300 checks, 0.2 s apart) for `pid` to end and starts the program only
    // if it did.
    static QString helperScript(qint64 pid);
    static QStringList helperArguments(qint64 pid, const QString& executablePath);

private:
    bool relaunch(const QString& logTag, bool leavesMarker);

    Services m_services;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<TimerSource::Timer> m_hideBusyPanel;
};
