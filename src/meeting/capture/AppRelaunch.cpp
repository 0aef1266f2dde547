#include "meeting/capture/AppRelaunch.h"

#include "core/LocalizedText.h"
#include "core/Log.h"
#include "platform/process/DetachedProcessLauncher.h"
#include "platform/settings/SettingsStore.h"

#include <QObject>

#include <chrono>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kMarkerKey = u"permissionRepair.screenRecordingRestartRequestedAt"_s;
const QString kShell = u"/bin/sh"_s;
constexpr auto kBusyPanelTime = 1500ms;
constexpr LocalizedText kBusyStatus{"StatusBarController", "Busy", "Status menu line while a restart is refused"};

// Callers hand their tag bare or in the brackets of their own lines.
QString bareTag(const QString& tag) {
    if (tag.size() >= 2 && tag.startsWith(u'[') && tag.endsWith(u']'))
        return tag.mid(1, tag.size() - 2);
    return tag;
}

} // namespace

AppRelaunch::AppRelaunch(Services services) : m_services(std::move(services)), m_context(std::make_unique<QObject>()) {}

AppRelaunch::~AppRelaunch() {
    m_hideBusyPanel.reset();
}

QString AppRelaunch::helperScript(qint64 pid) {
    // Only the decimal id is written into the script; the program's path
    // reaches the shell as $0, one argument whatever it holds.
    const QString id = QString::number(pid);
    return u"i=0; while kill -0 "_s + id + u" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.2; i=$((i+1)); done; "_s +
           u"kill -0 "_s + id + u" 2>/dev/null || exec \"$0\""_s;
}

QStringList AppRelaunch::helperArguments(qint64 pid, const QString& executablePath) {
    return {u"-c"_s, helperScript(pid), executablePath};
}

bool AppRelaunch::relaunchApp(const QString& logTag) {
    return relaunch(logTag, false);
}

bool AppRelaunch::relaunchForScreenRecordingPermission(const QString& logTag) {
    return relaunch(logTag, true);
}

bool AppRelaunch::relaunch(const QString& logTag, bool leavesMarker) {
    const QString tag = bareTag(logTag);
    const AppleSpeechTransientAssetPolicy::RestartBlockers blockers =
        m_services.restartBlockers ? m_services.restartBlockers() : AppleSpeechTransientAssetPolicy::RestartBlockers{};
    if (blockers.any()) {
        logLine(tag, u"restart request refused — app is busy: "_s + blockers.text());
        if (m_services.showBusyPanel)
            m_services.showBusyPanel();
        if (m_services.updateStatusText)
            m_services.updateStatusText(kBusyStatus.text());
        // A later refusal shows the panel again and restarts its time.
        m_hideBusyPanel = m_services.timers.singleShot(kBusyPanelTime, m_context.get(), [this] {
            if (m_services.hideBusyPanel)
                m_services.hideBusyPanel();
        });
        return false;
    }

    if (const std::optional<QString> failure = m_services.launcher.startDetached(
            kShell, helperArguments(m_services.processId, m_services.executablePath))) {
        logLine(tag, u"restart helper failed to start: "_s + *failure);
        return false;
    }
    if (leavesMarker) {
        m_services.defaults.setValue(kMarkerKey, m_services.clock.nowSeconds());
        m_services.defaults.sync();
    }
    logLine(tag, u"user requested restart — quitting; helper relaunches after exit"_s);
    if (m_services.terminate)
        m_services.terminate();

    // Still here: the quit did not happen. The helper gives up by itself
    // unless the process ends within its wait.
    if (leavesMarker) {
        m_services.defaults.remove(kMarkerKey);
        m_services.defaults.sync();
    }
    logLine(tag, u"restart: quit was refused"_s);
    return false;
}
