/*
 * Creates, shows and tears down two independent permission panels, each a QML window paired with
 * the view model it is bound to. Showing a panel first closes the previous one of its kind, then
 * makes the view model, the window around it, and centres and shows the result. Ordinary closing
 * defers deletion to the event loop, while closePermissionPanel() and the destructor delete at
 * once.
 */
#include "QuickScreenRecordingPermissionPanels.h"

#include "core/Log.h"
#include "platform/windows/QuickWindowCreation.h"
#include "ui/meeting/ScreenCaptureRegrantPanelViewModel.h"
#include "ui/meeting/ScreenRecordingPermissionPanelViewModel.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

using namespace Qt::Literals::StringLiterals;

namespace {

// Centres in the available area, which leaves out the taskbar: a 400 × 200 window in 1920 × 1040
// at the origin goes to (760, 420). Without a screen the window stays where it is.
void centreOnPrimaryScreen(QQuickWindow& window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(0, 0), window.size());
    frame.moveCenter(screen->availableGeometry().center());
    window.setPosition(frame.topLeft());
}

} // namespace

// Releasing both pointers empties the panel at once, so a new pair can move in while the old one
// still waits for deletion. On an empty panel this does nothing.
template <typename ViewModel>
void QuickScreenRecordingPermissionPanels::Panel<ViewModel>::close() {
    if (window) {
        window->hide();
        window->close();
    }
    // A panel's own button may be what closes it: its view model and window
    // go on a later turn, once the button's handler has returned.
    if (QQuickWindow* closing = window.release())
        closing->deleteLater();
    // Posted after the window's deletion and so handled after it: the QML never outlives the view
    // model it is bound to.
    if (ViewModel* closing = viewModel.release())
        closing->deleteLater();
}

QuickScreenRecordingPermissionPanels::QuickScreenRecordingPermissionPanels(QQmlEngine& engine, TimerSource& timers,
                                                                           std::function<void(QQuickWindow&)> prepare)
    : m_engine(engine), m_timers(timers), m_prepare(std::move(prepare)) {}

// Deletes directly, so nothing depends on the event loop still running. It is defined here because
// the header only forward-declares the types the unique pointers delete.
QuickScreenRecordingPermissionPanels::~QuickScreenRecordingPermissionPanels() {
    m_waiting.window.reset();
    m_waiting.viewModel.reset();
    m_regrant.window.reset();
    m_regrant.viewModel.reset();
}

// The window gets the view model as an initial property, so its bindings have it from the start.
// Ownership stays with the caller, who must keep the view model alive as long as the window. A
// failure is logged and returned as null.
std::unique_ptr<QQuickWindow> QuickScreenRecordingPermissionPanels::createWindow(const char* source,
                                                                                 QObject* viewModel) {
    CreatedQuickWindow made =
        createQuickWindow(m_engine, QUrl(QString::fromLatin1(source)), {{u"viewModel"_s, QVariant::fromValue(viewModel)}});
    if (!made.window) {
        logLine(u"Windows", u"cannot create the panel %1: %2"_s.arg(QString::fromLatin1(source), made.error));
        return nullptr;
    }
    std::unique_ptr<QQuickWindow> created = std::move(made.window);
    if (m_prepare)
        m_prepare(*created);
    return created;
}

void QuickScreenRecordingPermissionPanels::showScreenRecordingPermissionPanel(std::function<void()> onCancel) {
    m_waiting.close();
    m_waiting.viewModel = std::make_unique<ScreenRecordingPermissionPanelViewModel>(m_timers, std::move(onCancel));
    m_waiting.window = createWindow("qrc:/Murmurscribe/Ui/meeting/ScreenRecordingPermissionPanel.qml",
                                    m_waiting.viewModel.get());
    // With no window to show, the view model stays in the panel until the next close or show
    // replaces it.
    if (!m_waiting.window)
        return;
    centreOnPrimaryScreen(*m_waiting.window);
    m_waiting.window->show();
    m_waiting.window->raise();
    // This panel asks for the keyboard, unlike the regrant panel below.
    m_waiting.window->requestActivate();
}

void QuickScreenRecordingPermissionPanels::dismissPermissionPanelWindow() {
    m_waiting.close();
}

void QuickScreenRecordingPermissionPanels::closePermissionPanel() {
    // The application is going: the content goes before its window, and
    // nothing is left for a later turn.
    if (m_waiting.window && m_waiting.window->contentItem()) {
        // A copy of the list, because detaching a child changes the content item's own. Detaching
        // takes the child out of the scene but does not delete it.
        const QList<QQuickItem*> children = m_waiting.window->contentItem()->childItems();
        for (QQuickItem* child : children)
            child->setParentItem(nullptr);
    }
    if (m_waiting.window) {
        m_waiting.window->hide();
        m_waiting.window->close();
    }
    m_waiting.window.reset();
    m_waiting.viewModel.reset();
}

void QuickScreenRecordingPermissionPanels::showPermissionRequiredAlert(bool needsRestart,
                                                                       const std::optional<QString>& headline,
                                                                       RegrantActions actions) {
    m_regrant.close();
    m_regrant.viewModel =
        std::make_unique<ScreenCaptureRegrantPanelViewModel>(needsRestart, headline, std::move(actions));
    m_regrant.window =
        createWindow("qrc:/Murmurscribe/Ui/meeting/ScreenCaptureRegrantPanel.qml", m_regrant.viewModel.get());
    if (!m_regrant.window)
        return;
    centreOnPrimaryScreen(*m_regrant.window);
    // The height follows the texts once they are laid out, which may be
    // after the window shows: it stays centred until then.
    QQuickWindow* panel = m_regrant.window.get();
    // The window is sender and context, so the connection ends with it and the captured pointer
    // cannot dangle. The lambda does not go through m_regrant, which may be empty or hold a newer
    // window while this one awaits deletion. A panel growing from 200 to 300 high moves up by 50.
    QObject::connect(panel, &QWindow::heightChanged, panel, [panel] { centreOnPrimaryScreen(*panel); });
    // In front, but the application in front keeps the keyboard.
    m_regrant.window->show();
    m_regrant.window->raise();
}

void QuickScreenRecordingPermissionPanels::closeScreenCaptureRegrantPanel() {
    m_regrant.close();
}
