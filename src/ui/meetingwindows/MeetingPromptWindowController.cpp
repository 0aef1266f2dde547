#include "ui/meetingwindows/MeetingPromptWindowController.h"

#include "core/Log.h"
#include "meeting/coordinator/MeetingWindowPlacement.h"
#include "platform/windows/QuickWindowCreation.h"
#include "platform/windows/ScreenWindowList.h"
#include "ui/meetingwindows/FloatingMeetingWindow.h"
#include "ui/meetingwindows/MeetingPromptViewModel.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// The surface's corner radius in the view.
constexpr int kCornerRadius = 16;

const QUrl kPromptSource(u"qrc:/Murmurscribe/Ui/meetingwindows/MeetingPromptView.qml"_s);


} // namespace

MeetingPromptNotice meetingPromptNotice(MeetingApp app, std::optional<bool> micFallbackPreflight,
                                        bool lastGenericDetectionWasVideoSite,
                                        const std::function<ScreenRecordingAccessState()>& accessWithoutGrant) {
    MeetingPromptNotice notice;
    notice.showsMicOnlyNotice =
        micFallbackPreflight == false && !(app == MeetingApp::other && lastGenericDetectionWasVideoSite);
    if (notice.showsMicOnlyNotice && accessWithoutGrant)
        notice.micOnlyNeedsRestart = accessWithoutGrant() == ScreenRecordingAccessState::needsRestart;
    return notice;
}

MeetingPromptWindowController::MeetingPromptWindowController(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                &MeetingPromptWindowController::applicationStateChanged);
}

// Most runs never see a meeting: the window and its view are made by the
// first prompt, not at start, where they would cost the first frame of the
// main window a window of their own.
bool MeetingPromptWindowController::ensureWindow() {
    if (m_window)
        return true;
    if (m_closed || m_loadFailed)
        return false;
    auto* viewModel = new MeetingPromptViewModel(nullptr);
    CreatedQuickWindow created =
        createQuickWindow(m_services.engine, kPromptSource, {{u"viewModel"_s, QVariant::fromValue(viewModel)}});
    if (!created.window) {
        logLine(u"MeetingPrompt", u"Prompt view failed to load: "_s + created.error);
        delete viewModel;
        m_loadFailed = true;
        return false;
    }
    QQuickWindow* window = created.window.release();
    // A child of its window, so it goes after the window's items, which
    // point into it.
    viewModel->setParent(window);
    m_window = window;
    m_viewModel = viewModel;
    m_content = window->findChild<QQuickItem*>(u"meetingPromptContent"_s);
    window->setGeometry(0, 0, 380, 72);
    prepareMeetingFloatingWindow(*window);
    if (m_services.appearance)
        m_services.appearance(*window);
    if (m_content) {
        connect(m_content, &QQuickItem::implicitWidthChanged, this, &MeetingPromptWindowController::fitAndPlace);
        connect(m_content, &QQuickItem::implicitHeightChanged, this, &MeetingPromptWindowController::fitAndPlace);
    }
    // Openbox places a newly mapped tool window by its own policy, as Qt
    // 6.4 gives a window created before its position no position hint; once
    // a frame is up the window is mapped and a move is honoured.
    connect(window, &QQuickWindow::frameSwapped, this, [this] {
        if (m_window && m_window->isVisible() && m_frame.isValid() && m_window->geometry() != m_frame)
            m_window->setGeometry(m_frame);
    }, Qt::QueuedConnection);
    return true;
}

MeetingPromptWindowController::~MeetingPromptWindowController() {
    m_autoDismiss.reset();
    // Before the engine it was made on; it takes its view model along.
    if (m_window)
        m_window->hide();
    delete m_window.data();
}

void MeetingPromptWindowController::showPrompt(MeetingApp app, std::function<void()> record,
                                               std::function<void()> dismiss) {
    m_currentApp = app;
    m_onRecord = std::move(record);
    m_onDismiss = std::move(dismiss);
    if (m_closed || !ensureWindow() || !m_viewModel)
        return;
    const MeetingAppDetectionState* detection = m_services.appDetection ? &m_services.appDetection() : nullptr;
    const MeetingPromptNotice notice =
        meetingPromptNotice(app, m_services.micFallbackPreflight ? m_services.micFallbackPreflight() : std::nullopt,
                            detection && detection->genericIsVideoSite, m_services.accessWithoutGrant);
    m_viewModel->setNotice(notice.showsMicOnlyNotice, notice.micOnlyNeedsRestart);
    // The stored actions are read when a button runs, so a later show that
    // replaced them wins; both hold the controller weakly.
    QPointer<MeetingPromptWindowController> self(this);
    m_viewModel->setActions(
        [self] {
            if (!self)
                return;
            self->hidePrompt();
            if (const std::function<void()> record = self ? self->m_onRecord : nullptr)
                record();
        },
        [self] {
            if (!self)
                return;
            self->hidePrompt();
            if (const std::function<void()> dismiss = self ? self->m_onDismiss : nullptr)
                dismiss();
        });

    const QSize size = m_content ? floatingContentSize(*m_content) : QSize(380, 72);
    std::optional<MeetingPlacementScreen> screen;
    if (const std::optional<std::pair<QRect, QRect>> primary =
            m_services.primaryScreen ? m_services.primaryScreen() : std::nullopt)
        screen = MeetingPlacementScreen{primary->first, primary->second};
    const MeetingAppDetectionState none;
    const QPoint origin = meetingWindowOrigin(app, detection ? *detection : none, size,
                                              m_services.windows.onScreenWindows(), screen);
    m_frame = QRect(origin, size);
    m_window->setGeometry(m_frame);
    shapeFloatingWindow(*m_window, size, kCornerRadius);
    m_hiddenWithApplication = false;
    m_window->setOpacity(1);
    m_window->show();
    m_window->raise();

    m_autoDismiss = m_services.timers.singleShot(kAutoDismissDelay, this, [self] {
        if (self)
            self->autoDismissFired();
    });
}

void MeetingPromptWindowController::autoDismissFired() {
    m_autoDismiss.reset();
    if (!m_window || !m_window->isVisible())
        return;
    hidePrompt();
    if (const std::function<void()> dismiss = m_onDismiss)
        dismiss();
}

void MeetingPromptWindowController::hidePrompt() {
    m_autoDismiss.reset();
    m_hiddenWithApplication = false;
    if (m_window)
        m_window->hide();
    m_currentApp.reset();
}

void MeetingPromptWindowController::closePrompt() {
    m_autoDismiss.reset();
    m_currentApp.reset();
    m_closed = true;
    if (!m_window)
        return;
    // The close may come from a handler that still runs in the window: it
    // goes, with its view model, on a later turn.
    QQuickWindow* window = m_window;
    m_window = nullptr;
    m_viewModel = nullptr;
    m_content = nullptr;
    window->setOpacity(0);
    window->hide();
    window->close();
    window->deleteLater();
}

void MeetingPromptWindowController::applicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) {
        m_applicationWasActive = true;
        if (m_hiddenWithApplication && m_window && !m_closed) {
            m_hiddenWithApplication = false;
            m_window->show();
            m_window->raise();
        }
        return;
    }
    // Only after the application was active, as a panel that hides on
    // deactivation does: a prompt shown over another app stays up.
    if (!m_applicationWasActive)
        return;
    m_applicationWasActive = false;
    if (m_window && m_window->isVisible()) {
        m_hiddenWithApplication = true;
        m_window->hide();
    }
}

void MeetingPromptWindowController::fitAndPlace() {
    if (!m_window || !m_content || !m_frame.isValid())
        return;
    const QSize size = floatingContentSize(*m_content);
    if (size == m_frame.size())
        return;
    m_frame.setSize(size);
    m_window->setGeometry(m_frame);
    shapeFloatingWindow(*m_window, size, kCornerRadius);
}
