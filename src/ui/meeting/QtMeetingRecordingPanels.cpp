#include "ui/meeting/QtMeetingRecordingPanels.h"

#include "core/LocalizedText.h"
#include "core/Log.h"
#include "meeting/coordinator/MeetingWindowPlacement.h"
#include "platform/dialogs/DialogService.h"
#include "platform/windows/QuickWindowCreation.h"
#include "platform/windows/ScreenWindowList.h"
#include "ui/meetingwindows/FloatingMeetingWindow.h"
#include "ui/meetingwindows/MeetingRecordingIndicatorPresentation.h"
#include "ui/meetingwindows/MeetingRecordingIndicatorRules.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kRecordingErrorTitle{"MeetingCoordinator", "meeting_recording_error_title",
                                             "Title of the alert when a meeting recording cannot start",
                                             "Recording Error"};
constexpr LocalizedText kOK{"MeetingCoordinator", "OK", "Button of the recording error alert"};

const QUrl kIndicatorSource(u"qrc:/Murmurscribe/Ui/meetingwindows/MeetingRecordingIndicatorView.qml"_s);


} // namespace

std::optional<std::pair<QRect, QRect>> primaryScreenGeometry() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return std::make_pair(screen->geometry(), screen->availableGeometry());
}

QtMeetingRecordingPanels::QtMeetingRecordingPanels(const Services& services, QObject* parent)
    : QObject(parent), m_engine(services.engine), m_dialogs(services.dialogs), m_windows(services.windows),
      m_primaryScreen(services.primaryScreen), m_prepare(services.prepare) {}

QtMeetingRecordingPanels::~QtMeetingRecordingPanels() {
    // Before the engine they were made on; each takes its view model along.
    delete m_window.data();
    for (const QPointer<QQuickWindow>& closing : m_closingWindows)
        delete closing.data();
}

bool QtMeetingRecordingPanels::hasRecordingIndicator() const {
    return m_window != nullptr;
}

void QtMeetingRecordingPanels::showRecordingIndicator(const MeetingRecordingIndicatorContent& content) {
    closeRecordingIndicator();
    auto* viewModel = new MeetingRecordingIndicatorPresentation(nullptr);
    viewModel->setContent(content);
    CreatedQuickWindow created =
        createQuickWindow(m_engine, kIndicatorSource, {{u"viewModel"_s, QVariant::fromValue(viewModel)}});
    if (!created.window) {
        logLine(u"MeetingRecordingIndicator", u"Indicator view failed to load: "_s + created.error);
        delete viewModel;
        return;
    }
    QQuickWindow* window = created.window.release();
    auto* item = window->findChild<QQuickItem*>(u"meetingRecordingIndicatorContent"_s);
    // A child of its window, so it goes after the window's items, which
    // point into it.
    viewModel->setParent(window);
    m_window = window;
    m_viewModel = viewModel;
    m_content = item;
    prepareMeetingFloatingWindow(*window);
    if (m_prepare)
        m_prepare(*window);

    const QSize size = item ? floatingContentSize(*item) : QSize(320, 44);
    std::optional<MeetingPlacementScreen> screen;
    if (const std::optional<std::pair<QRect, QRect>> primary = m_primaryScreen ? m_primaryScreen() : std::nullopt)
        screen = MeetingPlacementScreen{primary->first, primary->second};
    const QPoint origin = meetingWindowOrigin(content.app, content.detection, size, m_windows.onScreenWindows(), screen);
    m_frame = QRect(origin, size);
    window->setGeometry(m_frame);
    if (item) {
        connect(item, &QQuickItem::implicitWidthChanged, this, &QtMeetingRecordingPanels::fitToContent);
        connect(item, &QQuickItem::implicitHeightChanged, this, &QtMeetingRecordingPanels::fitToContent);
    }
    // The outline follows the window's size and the notice: a capsule, or
    // the view's 16 px corners while a warning shows.
    const auto shape = [window, viewModel] { shapeFloatingWindow(*window, viewModel->hasWarning() ? 16 : -1); };
    connect(window, &QWindow::widthChanged, viewModel, shape);
    connect(window, &QWindow::heightChanged, viewModel, shape);
    connect(viewModel, &MeetingRecordingIndicatorPresentation::contentChanged, viewModel, shape);
    shape();
    window->show();
    // Openbox places a newly mapped tool window by its own policy, as Qt
    // 6.4 gives a window created before its position no position hint; once
    // the first frame is up the window is mapped and a move is honoured.
    auto firstFrame = std::make_shared<QMetaObject::Connection>();
    *firstFrame = connect(
        window, &QQuickWindow::frameSwapped, this,
        [this, firstFrame] {
            disconnect(*firstFrame);
            if (m_window && m_window->geometry() != m_frame)
                m_window->setGeometry(m_frame);
        },
        Qt::QueuedConnection);
}

void QtMeetingRecordingPanels::updateRecordingIndicator(const MeetingRecordingIndicatorContent& content) {
    if (!m_window || !m_viewModel)
        return;
    m_viewModel->setContent(content);
    fitToContent();
}

void QtMeetingRecordingPanels::fitToContent() {
    if (!m_window || !m_content)
        return;
    const QSize size = floatingContentSize(*m_content);
    if (size == m_frame.size())
        return;
    std::optional<QRect> visible;
    if (const QScreen* screen = m_window->screen())
        visible = screen->availableGeometry();
    else if (const std::optional<std::pair<QRect, QRect>> primary = m_primaryScreen ? m_primaryScreen() : std::nullopt)
        visible = primary->second;
    // From the frame asked for: until the window is mapped its geometry may
    // still be where the window manager first put it.
    m_frame = recordingIndicatorResizedFrame(visible, m_frame, size);
    m_window->setGeometry(m_frame);
}

void QtMeetingRecordingPanels::closeRecordingIndicator() {
    if (!m_window)
        return;
    // The close may come from one of the indicator's own buttons, whose
    // handler is still running: the window and its view model go on a later
    // turn.
    QQuickWindow* window = m_window;
    m_window = nullptr;
    m_viewModel = nullptr;
    m_content = nullptr;
    window->setOpacity(0);
    window->hide();
    std::erase_if(m_closingWindows, [](const QPointer<QQuickWindow>& closing) { return closing.isNull(); });
    m_closingWindows.emplace_back(window);
    window->deleteLater();
}

void QtMeetingRecordingPanels::showCaptureErrorAlert(const QString& text, bool offersSettings) {
    Q_UNUSED(offersSettings)
    AlertSpec alert;
    alert.title = kRecordingErrorTitle.text();
    alert.message = text;
    alert.buttons = {kOK.text()};
    alert.style = AlertSpec::Style::warning;
    m_dialogs.showAlert(alert, {});
}
