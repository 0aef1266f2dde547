/*
 * Defines the welcome's texts as compile-time constants that the step view models turn into
 * strings with text(), filling numbered markers through arg() where a text has them. Keys are
 * unique within the shared context, so two texts with the same wording can still be changed apart.
 */
#pragma once

#include "core/LocalizedText.h"

// The first-run welcome's texts. On this system the microphone needs no grant:
// the sound server lets every client record, so "denied" means the server is
// not running. "Accessibility" is the X session's XInput2 and XTEST, and the
// hold-to-talk key is a modifier such as Right Control, not the Mac's Fn.
namespace OnboardingTexts {

inline constexpr const char* kContext = "Onboarding";

// Takes two arguments in order, the one-based step and the step count: step 0 of 3 gives "Step 1
// of 3".
inline constexpr LocalizedText kStep{kContext, "onboarding_v3_step", "Step %1$d of %2$d", "Step %1 of %2"};
inline constexpr LocalizedText kBack{kContext, "onboarding_v3_back", "Back", "Back"};
inline constexpr LocalizedText kClose{kContext, "onboarding_v3_close", "Close onboarding", "Close the welcome"};
// Shared by both permission steps as the primary button's title once access is there.
inline constexpr LocalizedText kContinue{kContext, "onboarding_v3_continue", "Continue", "Continue"};

inline constexpr LocalizedText kDoneTitle{kContext, "onboarding_v3_done_title", "You're all set.",
                                          "You're all set."};
// Speaks of "your dictation key" without a marker, because the getter returns this text with no
// argument; a %1 added here would be shown literally.
inline constexpr LocalizedText kDoneSubtitle{kContext, "onboarding_v3_done_subtitle", nullptr,
                                             "Record a note from the main window, or hold your dictation key "
                                             "to type by voice in any application."};
inline constexpr LocalizedText kStart{kContext, "onboarding_v3_start", "Start", "Start"};

inline constexpr LocalizedText kMicTitle{kContext, "onboarding_v3_mic_title", nullptr, "Let Murmurscribe hear you"};
inline constexpr LocalizedText kMicSubtitle{
    kContext, "onboarding_v3_mic_subtitle", nullptr,
    "Murmurscribe records through the sound server. Your voice is transcribed on this computer and never leaves it."};
// The granted pair replaces the title and subtitle above as soon as the page is authorized, in the
// same signal that makes the waveform live.
inline constexpr LocalizedText kMicGrantedTitle{kContext, "onboarding_v3_mic_granted_title", nullptr,
                                                "Your microphone is ready"};
inline constexpr LocalizedText kMicGrantedSubtitle{kContext, "onboarding_v3_mic_granted_subtitle", nullptr,
                                                   "Say something: the bars follow your voice."};
inline constexpr LocalizedText kMicAllow{kContext, "onboarding_v3_mic_allow", nullptr, "Use the Microphone"};
// Shown only until access is authorized; afterwards the link's text is empty.
inline constexpr LocalizedText kMicSkip{kContext, "onboarding_v3_mic_skip", nullptr, "Set up later"};
// Appears as the hint while denied. "Try again" matches the primary button, which in that state
// reads the server's status once more.
inline constexpr LocalizedText kMicDenied{kContext, "onboarding_v3_mic_denied", nullptr,
                                          "No sound server answers. Start PipeWire or PulseAudio, then try again."};

// %1 is the name of the hold-to-talk key, "Right Control".
inline constexpr LocalizedText kFnTitle{kContext, "onboarding_v3_fn_title", "%1 is the name of the dictation key",
                                        "Hold %1 to dictate"};
// Filled with a single argument, the key's name. A further marker such as %2 would stay visible
// unless the caller passes a second one.
inline constexpr LocalizedText kFnSubtitle{
    kContext, "onboarding_v3_fn_subtitle", "%1 is the name of the dictation key",
    "Hold %1, speak, and let go: your words are typed where you are. This needs an X session with the XTEST "
    "and XInput 2.2 extensions."};
inline constexpr LocalizedText kFnGrantedTitle{kContext, "onboarding_v3_fn_granted_title",
                                               "%1 is the name of the dictation key", "Try it: hold %1"};
// The field it mentions carries kFnTryPlaceholder as its placeholder.
inline constexpr LocalizedText kFnGrantedSubtitle{
    kContext, "onboarding_v3_fn_granted_subtitle", "%1 is the name of the dictation key",
    "Click the field, hold %1 and speak. Release it and the text appears."};
// The button's title until the grant is seen; pressing it repeats the check and starts polling.
inline constexpr LocalizedText kFnAllow{
    kContext, "onboarding_v3_fn_allow",
    "Names the System Settings permission (Accessibility / macOS 27: Device Control and Data Access)",
    "Check Keyboard Access Again"};
inline constexpr LocalizedText kFnLater{kContext, "onboarding_v3_fn_later", nullptr, "Set up later"};
// Names no key, which lets the view model expose it as a constant property that never needs
// refreshing when the trigger key changes.
inline constexpr LocalizedText kFnTryPlaceholder{kContext, "onboarding_v3_fn_try_placeholder", nullptr,
                                                 "Hold the key and speak…"};
// With "Right Control" this reads "Dictation key Right Control", whereas the keycap's visible
// label is the bare name.
inline constexpr LocalizedText kFnKeycap{kContext, "onboarding_v3_fn_keycap", "fn key", "Dictation key %1"};

} // namespace OnboardingTexts
