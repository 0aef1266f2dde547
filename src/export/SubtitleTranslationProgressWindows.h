#pragma once

#include <memory>

class SubtitleTranslationExportRun;

// Makes the progress window of a translated subtitle export: a small window
// titled only, without close or minimise buttons, so the run is left through
// its Cancel button alone. On the visible main window it is a transient
// child centred on it (a sheet); else it is centred on the screen and
// raised. The window runs the run's translation task. Tests record instead.
// GUI thread.
class SubtitleTranslationProgressWindows {
public:
    // The window; destroying it closes it.
    class Window {
    public:
        virtual ~Window() = default;
    };

    virtual ~SubtitleTranslationProgressWindows() = default;
    virtual std::unique_ptr<Window> open(SubtitleTranslationExportRun& run) = 0;
};
