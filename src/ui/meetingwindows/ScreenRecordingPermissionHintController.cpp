/*
 * Decides when a permission hint goes on screen and ties its stay there to a timer and two button
 * actions. Each observation is compared with the one stored in the settings; a grant, a button or
 * the timer ends in dismissHint, while showing and withdrawing the window is the presenter's work.
 */
#include "ui/meetingwindows/ScreenRecordingPermissionHintController.h"

#include "core/Log.h"
#include "meeting/settings/ScreenRecordingGrantRequester.h"
#include "platform/settings/SettingsStore.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

ScreenRecordingPermissionHintController::ScreenRecordingPermissionHintController(const Services& services,
                                                                                 QObject* parent)
    : QObject(parent), m_defaults(services.defaults), m_timers(services.timers), m_presenter(services.presenter),
      m_grants(services.grants) {}

ScreenRecordingPermissionHintController::~ScreenRecordingPermissionHintController() = default;

void ScreenRecordingPermissionHintController::observeScreenRecordingPermission(bool granted) {
    // Read before the new state is stored, or every loss would look already shown. With nothing
    // stored the comparison with false fails, so a first observation of a missing permission shows
    // the hint, as true followed by false does.
    const std::optional<bool> previous = m_defaults.boolValue(kObservedPermissionKey);
    m_defaults.setValue(kObservedPermissionKey, granted);
    if (granted) {
        dismissHint();
        return;
    }
    // Already shown for this loss of the permission.
    if (previous == false)
        return;
    showHint();
}

void ScreenRecordingPermissionHintController::dismissHint() {
    m_autoDismiss.reset();
    m_presenter.withdraw();
}

void ScreenRecordingPermissionHintController::showHint() {
    // The presenter may keep these actions longer than the controller lives; the pointer then
    // turns null and they do nothing.
    QPointer<ScreenRecordingPermissionHintController> self(this);
    const bool shown = m_presenter.present(
        [self] {
            if (self)
                self->openSettings();
        },
        [self] {
            if (self)
                self->dismissHint();
        });
    if (!shown) {
        logLine(u"MeetingDetector", u"Permission hint skipped: no window or screen");
        return;
    }
    m_autoDismiss = m_timers.singleShot(kAutoDismissDelay, this, [self] {
        if (self)
            self->dismissHint();
    });
    logLine(u"MeetingDetector", u"Showing one-time Screen Recording permission hint");
}

void ScreenRecordingPermissionHintController::openSettings() {
    // The hint goes before the request starts.
    dismissHint();
    if (m_grants)
        m_grants->requestScreenRecordingGrant(ScreenRecordingGrantEntry::detectionHintOpenSettings, {});
}
