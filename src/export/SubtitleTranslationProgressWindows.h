#pragma once

#include <memory>

class QWindow;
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
    // The same over the window the export was asked from, which the caller
    // remembered: a sheet on it while it is visible, else centred on the
    // screen and raised. None: no parent. Windows that place nothing take
    // the plain open.
    virtual std::unique_ptr<Window> open(SubtitleTranslationExportRun& run, QWindow* parent) {
        static_cast<void>(parent);
        return open(run);
    }
};
