#pragma once

#include "export/SubtitleTranslationProgressWindows.h"

#include <QPointer>
#include <QWindow>

#include <functional>
#include <memory>

class QQmlEngine;
class QQuickWindow;
class TranslationFramework;

// The progress windows as Qt Quick windows over their view model. The
// parent is the one the caller gives, else the focused window, else the main
// window; visible, it carries the progress window as a transient child
// centred on it, else the window is centred on the screen. Either way it is
// raised and activated. GUI thread.
class QuickSubtitleTranslationProgressWindows final : public SubtitleTranslationProgressWindows {
public:
    // `prepare` gives each new window its appearance before it shows (the
    // main window's, as a sheet of it should look); none keeps the default.
    QuickSubtitleTranslationProgressWindows(QQmlEngine& engine, TranslationFramework& framework,
                                            std::function<QWindow*()> mainWindow,
                                            std::function<void(QQuickWindow&)> prepare = {});

    std::unique_ptr<Window> open(SubtitleTranslationExportRun& run) override;
    std::unique_ptr<Window> open(SubtitleTranslationExportRun& run, QWindow* parent) override;

    // The windows open now, oldest first.
    QList<QQuickWindow*> windows() const;

private:
    class QuickWindow;
    std::unique_ptr<Window> openOver(SubtitleTranslationExportRun& run, bool parentGiven, QWindow* parent);

    QQmlEngine& m_engine;
    TranslationFramework& m_framework;
    std::function<QWindow*()> m_mainWindow;
    std::function<void(QQuickWindow&)> m_prepare;
    QList<QPointer<QQuickWindow>> m_windows;
};
