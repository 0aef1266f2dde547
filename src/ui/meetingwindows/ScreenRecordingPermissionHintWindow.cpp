#include "ui/meetingwindows/ScreenRecordingPermissionHintWindow.h"

#include "core/Log.h"
#include "platform/windows/QuickWindowCreation.h"
#include "ui/meetingwindows/FloatingMeetingWindow.h"
#include "ui/meetingwindows/ScreenRecordingPermissionHintViewModel.h"

#include <QQuickItem>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

const QUrl kHintSource(u"qrc:/Murmurscribe/Ui/meetingwindows/ScreenRecordingPermissionHintView.qml"_s);
constexpr int kHintCornerInset = 18;

} // namespace

QuickScreenRecordingPermissionHintWindow::QuickScreenRecordingPermissionHintWindow(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

QuickScreenRecordingPermissionHintWindow::~QuickScreenRecordingPermissionHintWindow() {
    // Before the engine they were made on; each takes its view model along.
    delete m_window.data();
    for (const QPointer<QQuickWindow>& closing : m_closingWindows)
        delete closing.data();
}

bool QuickScreenRecordingPermissionHintWindow::present(std::function<void()> onOpenSettings,
                                                       std::function<void()> onDismiss) {
    withdraw();
    const std::optional<QRect> area =
        m_services.primaryAvailableArea ? m_services.primaryAvailableArea() : std::nullopt;
    if (!area)
        return false;
    auto* viewModel = new ScreenRecordingPermissionHintViewModel(std::move(onOpenSettings), std::move(onDismiss));
    CreatedQuickWindow created =
        createQuickWindow(m_services.engine, kHintSource, {{u"viewModel"_s, QVariant::fromValue(viewModel)}});
    if (!created.window) {
        logLine(u"MeetingDetector", u"Permission hint view failed to load: "_s + created.error);
        delete viewModel;
        return false;
    }
    QQuickWindow* window = created.window.release();
    // A child of its window, so it goes after the window's items, which
    // point into it.
    viewModel->setParent(window);
    m_window = window;
    prepareMeetingFloatingWindow(*window);
    if (m_services.prepare)
        m_services.prepare(*window);

    auto* content = window->findChild<QQuickItem*>(u"screenRecordingPermissionHintContent"_s);
    const QSize size = content ? floatingContentSize(*content) : QSize(420, 52);
    const QRect frame(QPoint(area->x() + area->width() - size.width() - kHintCornerInset,
                             area->y() + kHintCornerInset),
                      size);
    window->setGeometry(frame);
    const auto shape = [window] { shapeFloatingWindow(*window, -1); };
    connect(window, &QWindow::widthChanged, window, shape);
    connect(window, &QWindow::heightChanged, window, shape);
    shape();
    window->show();
    window->raise();
    // Openbox places a newly mapped tool window by its own policy; once the
    // first frame is up the window is mapped and a move is honoured.
    QPointer<QQuickWindow> shown(window);
    auto firstFrame = std::make_shared<QMetaObject::Connection>();
    *firstFrame = connect(
        window, &QQuickWindow::frameSwapped, this,
        [shown, frame, firstFrame] {
            disconnect(*firstFrame);
            if (shown && shown->geometry() != frame)
                shown->setGeometry(frame);
        },
        Qt::QueuedConnection);
    return true;
}

void QuickScreenRecordingPermissionHintWindow::withdraw() {
    if (!m_window)
        return;
    // The withdrawal may come from one of the hint's own buttons, whose
    // handler is still running: the window and its view model go on a later
    // turn.
    QQuickWindow* window = m_window;
    m_window = nullptr;
    window->setOpacity(0);
    window->hide();
    std::erase_if(m_closingWindows, [](const QPointer<QQuickWindow>& closing) { return closing.isNull(); });
    m_closingWindows.emplace_back(window);
    window->deleteLater();
}
