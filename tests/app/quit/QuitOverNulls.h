#pragma once

#include "api/LocalApiControl.h"
#include "app/quit/QuitController.h"
#include "app/watchdog/MainThreadWatchdog.h"
#include "audio/SoundCues.h"
#include "core/InFlightEditFlusher.h"
#include "meeting/MeetingControl.h"
#include "platform/dialogs/DialogService.h"
#include "state/hud/FloatingRecorderControl.h"

#include <functional>
#include <utility>

// What the end-to-end quit programs give the real quit controller besides
// their own clock, settings and library: no meeting, floating recorder,
// sound cues or local API, and alerts nobody sees.
struct NullQuitServices {
    class SilentDialogs final : public DialogService {
    public:
        void showAlert(const AlertSpec&, AlertResponse) override {}
    };

    NullMeetingControl meetings;
    NullFloatingRecorderControl floatingRecorder;
    NullSoundCues sounds;
    NullLocalApiControl api;
    SilentDialogs dialogs;
};

// The program's quit over them, never recording, with the shared registry of
// open edits and the shared watchdog; `flushLibrary` is the termination
// flush.
inline QuitDependencies quitOverNulls(NullQuitServices& nulls, std::function<bool()> flushLibrary, OsFeatures& os,
                                      Clock& clock, SettingsStore& settings, DeviceMemoryUtil& deviceMemory,
                                      TerminationSignals& signals) {
    return {
        .isRecording = [] { return false; },
        .flushLibraryForTermination = std::move(flushLibrary),
        .meetings = nulls.meetings,
        .osFeatures = os,
        .clock = clock,
        .dialogs = nulls.dialogs,
        .floatingRecorder = nulls.floatingRecorder,
        .soundCues = nulls.sounds,
        .localApi = nulls.api,
        .settings = settings,
        .deviceMemory = deviceMemory,
        .watchdog = MainThreadWatchdog::shared(),
        .editFlusher = InFlightEditFlusher::shared(),
        .isInstallingUpdate = [] { return false; },
        .hostedByTestRunner = false,
        .exitProcess = {},
        .terminationSignals = &signals,
    };
}
