/*
 * Builds the progress window for a subtitle translation run and returns it as a handle whose
 * destruction closes it. Both open() overloads go through openOver(), which makes the view model,
 * creates the QML window over it, then dresses, places and shows the window. The handle owns
 * window and model, while m_windows keeps only weak pointers for windows() to list. If the window
 * cannot be created, the caller still gets a handle, one that holds just the model.
 */
#include "ui/qml/subtitletranslation/QuickSubtitleTranslationProgressWindows.h"

#include "core/Log.h"
#include "platform/windows/QuickWindowCreation.h"
#include "ui/subtitletranslation/SubtitleTranslationProgressViewModel.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

using namespace Qt::Literals::StringLiterals;

// Owns the window and its view model. Both may be in the middle of the
// Cancel button's click when the run ends, so they go on a later turn of the
// event loop, the window before its view model.
class QuickSubtitleTranslationProgressWindows::QuickWindow final : public Window {
public:
    QuickWindow(std::unique_ptr<QQuickWindow> window, std::unique_ptr<SubtitleTranslationProgressViewModel> model)
        : m_window(std::move(window)), m_model(std::move(model)) {}
    // release() gives up ownership without deleting, so deleteLater() alone frees each object.
    // Hiding first takes the window off the screen, and out of windows(), at once, though it is
    // destroyed later.
    ~QuickWindow() override {
        if (m_window) {
            m_window->hide();
            m_window->setTransientParent(nullptr);
            m_window.release()->deleteLater();
        }
        if (m_model)
            m_model.release()->deleteLater();
    }

private:
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<SubtitleTranslationProgressViewModel> m_model;
};

QuickSubtitleTranslationProgressWindows::QuickSubtitleTranslationProgressWindows(QQmlEngine& engine,
                                                                                 TranslationFramework& framework,
                                                                                 std::function<QWindow*()> mainWindow,
                                                                                 std::function<void(QQuickWindow&)> prepare)
    : m_engine(engine), m_framework(framework), m_mainWindow(std::move(mainWindow)), m_prepare(std::move(prepare)) {}

// An entry turns null by itself once its window is destroyed, and a hidden window may still await
// deletion; both are skipped.
QList<QQuickWindow*> QuickSubtitleTranslationProgressWindows::windows() const {
    QList<QQuickWindow*> open;
    for (const QPointer<QQuickWindow>& window : m_windows) {
        if (window && window->isVisible())
            open.append(window.data());
    }
    return open;
}

std::unique_ptr<SubtitleTranslationProgressWindows::Window>
QuickSubtitleTranslationProgressWindows::open(SubtitleTranslationExportRun& run) {
    return openOver(run, false, nullptr);
}

std::unique_ptr<SubtitleTranslationProgressWindows::Window>
QuickSubtitleTranslationProgressWindows::open(SubtitleTranslationExportRun& run, QWindow* parent) {
    // Passing true makes a null parent final: no focused or main window is looked up, and the
    // window is centred on the screen.
    return openOver(run, true, parent);
}

std::unique_ptr<SubtitleTranslationProgressWindows::Window>
QuickSubtitleTranslationProgressWindows::openOver(SubtitleTranslationExportRun& run, bool parentGiven,
                                                  QWindow* parent) {
    auto model = std::make_unique<SubtitleTranslationProgressViewModel>(run, m_framework);
    const QUrl source(u"qrc:/Murmurscribe/Ui/subtitletranslation/SubtitleTranslationProgressWindow.qml"_s);
    // QML receives a raw pointer to the model, so the model has to outlive the window.
    CreatedQuickWindow created =
        createQuickWindow(m_engine, source, {{u"viewModel"_s, QVariant::fromValue(model.get())}});
    if (!created.window) {
        // The run goes on without a window; its log line still tells the end.
        logLine(u"SubtitleTranslation", u"cannot create the progress window: "_s + created.error);
        return std::make_unique<QuickWindow>(nullptr, std::move(model));
    }
    QQuickWindow* window = created.window.get();
    // Titled only: no close, minimise or maximise button, so the run is
    // left through Cancel.
    window->setFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    if (m_prepare)
        m_prepare(*window);

    if (!parentGiven) {
        parent = QGuiApplication::focusWindow();
        // The new window is never its own parent, and an unset m_mainWindow is tested because
        // calling an empty std::function throws.
        if (!parent || parent == window)
            parent = m_mainWindow ? m_mainWindow() : nullptr;
    }
    const QSize size = window->size();
    if (parent && parent->isVisible()) {
        window->setTransientParent(parent);
        window->setModality(Qt::NonModal);
        const QRect frame = parent->geometry();
        // A parent at x 100 and 800 wide has its centre at 499, so a window 400 wide starts at
        // 299.
        window->setPosition(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2);
    } else if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        const QRect frame = screen->availableGeometry();
        window->setPosition(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2);
    }
    window->show();
    window->raise();
    window->requestActivate();
    m_windows.append(QPointer<QQuickWindow>(window));
    // Moving the unique_ptr leaves the window where it is on the heap, so the pointer stored in
    // m_windows stays valid.
    return std::make_unique<QuickWindow>(std::move(created.window), std::move(model));
}
