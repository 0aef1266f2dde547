#include "app/AppDelegate.h"

#include "app/AppRuntime.h"
#include "app/WindowScenes.h"
#include "state/VirevidState.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "import/ExternalImports.h"
#include "meeting/MeetingControl.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "platform/screencapture/ScreenCaptureAccess.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testhost/TestHost.h"
#include "platform/windows/WindowSystem.h"
#include "voicetyping/HoldToRecordSettings.h"
#include "voicetyping/VoiceTypingControl.h"
#include "state/library/LibraryState.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// The names in the list notation of a standard description: ["a.wav", "b.wav"].
QString describeNames(const QList<QUrl>& urls) {
    QStringList names;
    for (const QUrl& url : urls)
        // Bytes that are no UTF-8 stay percent-encoded, so the line tells the file.
        names.append(u'"' + url.fileName(QUrl::PrettyDecoded) + u'"');
    return u'[' + names.join(u", "_s) + u']';
}

} // namespace

AppDelegate::AppDelegate(Services services, QObject* parent) : QObject(parent), m_services(services) {
    // Without a Dock on Linux, hiding its icon means keeping the windows out
    // of the taskbar; it must hold before the first window appears.
    if (m_services.settings.boolValue(u"hideDockIcon"_s, false))
        m_services.windows.setSkipTaskbar(true);
}

void AppDelegate::applicationDidBecomeActive() {
    if (m_services.hostedByTestRunner)
        return;
    if (HoldToRecordSettings::fnKeyDictationEnabled.read(m_services.settings))
        m_services.voiceTyping.handleAppActivation();
    ScreenRecordingPermissionCache& cache = ScreenRecordingPermissionCache::shared();
    if (cache.state() == ScreenRecordingPermissionCache::State::unknown)
        return;
    QPointer<AppDelegate> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        ScreenRecordingPermissionCache::shared().store(self->m_services.screenCapture.preflight(),
                                                        self->m_services.clock.nowSeconds());
        self->m_services.meetings.handlePermissionCacheChanged();
    });
}

void AppDelegate::applicationDidResignActive() {
    if (m_services.hostedByTestRunner)
        return;
    if (VirevidState* state = AppRuntime::state())
        state->library().flushCoalescedSave();
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (hasVisibleWindows)
        return true;
    QPointer<AppDelegate> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->showMainWindow();
    });
    return true;
}

void AppDelegate::showMainWindow() {
    WindowSystem& windows = m_services.windows;
    if (!m_mainWindow.isEmpty() && windows.raiseWindow(m_mainWindow))
        return;
    if (m_services.scenes.bringForward(WindowScenes::kMainWindowID)) {
        m_mainWindow = WindowScenes::kMainWindowID;
        return;
    }
    logLine(u"Warning: Could not find main window to show");
}

void AppDelegate::openUrls(const QList<QUrl>& urls, ExternalImportEntry entry) {
    logLine(u"AppDelegate", u"open urls: "_s + describeNames(urls));
    if (m_services.hostedByTestRunner) {
        logSkippedUnderTestHost(u"Open With import");
        return;
    }
    if (VirevidState* state = AppRuntime::state())
        state->openExternalFiles(urls, entry);
}
