/*
 * Hands a QML view its three texts and forwards its two button presses to callbacks given at
 * construction. It holds no state beyond those callbacks, so what a press leads to is decided by
 * whoever made it.
 */
#include "ui/meetingwindows/ScreenRecordingPermissionHintViewModel.h"

#include "core/LocalizedText.h"

namespace {

constexpr LocalizedText kHintMessage{"MeetingDetectionPermissionHint", "meeting_detection_permission_hint",
                                     "Hint shown when meeting detection cannot read window titles",
                                     "Meeting detection needs an X11 session to read window titles"};
constexpr LocalizedText kHintOpenSettings{"MeetingDetectionPermissionHint", "Open Settings",
                                          "Button of the permission hint that asks for the permission"};
constexpr LocalizedText kHintDismiss{"MeetingDetectionPermissionHint", "meeting_prompt_dismiss",
                                     "Close button of the permission hint", "Dismiss"};

} // namespace

ScreenRecordingPermissionHintViewModel::ScreenRecordingPermissionHintViewModel(std::function<void()> onOpenSettings,
                                                                               std::function<void()> onDismiss,
                                                                               QObject* parent)
    : QObject(parent), m_onOpenSettings(std::move(onOpenSettings)), m_onDismiss(std::move(onDismiss)) {}

// Looked up on each call, but the property is CONSTANT and has no change signal, so a binding that
// has read it is not told of a later change.
QString ScreenRecordingPermissionHintViewModel::message() const { return kHintMessage.text(); }
QString ScreenRecordingPermissionHintViewModel::openSettingsLabel() const { return kHintOpenSettings.text(); }
QString ScreenRecordingPermissionHintViewModel::dismissLabel() const { return kHintDismiss.text(); }

// Each action may take the hint's window down: it runs from a copy.
void ScreenRecordingPermissionHintViewModel::openSettings() {
    // The copy keeps what the callback captured alive even if this object is deleted during the
    // call, and no member is read afterwards. An empty callback makes the press do nothing.
    if (const std::function<void()> action = m_onOpenSettings)
        action();
}

void ScreenRecordingPermissionHintViewModel::dismiss() {
    if (const std::function<void()> action = m_onDismiss)
        action();
}
