#pragma once

#include "core/Clock.h"
#include "meeting/detection/MeetingDetectionPermissionHint.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class ScreenRecordingGrantRequester;
class SettingsStore;

// Puts the hint on screen and takes it off; the window lives here.
class ScreenRecordingPermissionHintPresenter {
public:
    virtual ~ScreenRecordingPermissionHintPresenter() = default;
    // Shows the hint in the primary screen's top-right corner; false when
    // there is no window or no screen to show it on. The actions run on the
    // GUI thread from the hint's buttons.
    virtual bool present(std::function<void()> onOpenSettings, std::function<void()> onDismiss) = 0;
    virtual void withdraw() = 0;
};

// The one-time hint that meeting detection needs the Screen Recording
// permission to read window titles: shown the first time the detector finds
// the permission missing and again only after it was seen granted and then
// lost; it leaves after 12 s, on its buttons, on a grant and when detection
// is switched off. GUI thread.
class ScreenRecordingPermissionHintController final : public QObject, public MeetingDetectionPermissionHint {
    Q_OBJECT

public:
    // The permission state last passed to the hint: true granted, false not;
    // absent (or not a Boolean) before the first observation.
    static inline const QString kObservedPermissionKey =
        QStringLiteral("meetingDetectionScreenRecordingHintObservedPermission.v1");
    static constexpr std::chrono::milliseconds kAutoDismissDelay{12'000};

    struct Services {
        SettingsStore& defaults;
        TimerSource& timers;
        ScreenRecordingPermissionHintPresenter& presenter;
        // The settings' one grant request; none: Open Settings only closes.
        ScreenRecordingGrantRequester* grants = nullptr;
    };

    explicit ScreenRecordingPermissionHintController(const Services& services, QObject* parent = nullptr);
    ~ScreenRecordingPermissionHintController() override;

    void observeScreenRecordingPermission(bool granted) override;
    void dismissHint() override;

private:
    void showHint();
    void openSettings();

    SettingsStore& m_defaults;
    TimerSource& m_timers;
    ScreenRecordingPermissionHintPresenter& m_presenter;
    ScreenRecordingGrantRequester* m_grants;
    // The pending auto-dismiss; none while the hint is not shown.
    std::unique_ptr<TimerSource::Timer> m_autoDismiss;
};
