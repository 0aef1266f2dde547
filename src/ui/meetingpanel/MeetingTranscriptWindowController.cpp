/*
 * Builds a window around a live transcript, puts it on screen and tears it down again.
 * showTranscriptWindow feeds showPanel, which lets go of the previous panel, stores the new
 * callbacks, wraps them for the view and loads the QML window. A close comes back through
 * eventFilter to panelWillClose, which empties the state and then calls the closed handler.
 * m_panel decides whether a close counts, so it is cleared before a window is given up.
 */
#include "ui/meetingpanel/MeetingTranscriptWindowController.h"

#include "core/Log.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/store/MeetingTranscript.h"
#include "platform/windows/FloatingPanelWindow.h"
#include "platform/windows/QuickWindowCreation.h"
#include "ui/meetingpanel/LiveMeetingTranscript.h"
#include "ui/meetingpanel/LivePanelChrome.h"
#include "ui/meetingpanel/MeetingTranscriptMiniView.h"
#include "voicetyping/MeetingLivePreviewController.h"

#include <QEvent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

const QUrl kPanelSource(u"qrc:/Murmurscribe/Ui/meetingpanel/MeetingTranscriptPanelWindow.qml"_s);

} // namespace

MeetingTranscriptWindowController::MeetingTranscriptWindowController(const Services& services, QObject* parent)
    : QObject(parent), m_engine(services.engine), m_clock(services.clock), m_timers(services.timers),
      m_captureManager(services.captureManager), m_isStopInFlight(services.isStopInFlight),
      m_listServices(services.listServices), m_grantRequester(services.grantRequester),
      m_prepareAppearance(services.prepareAppearance), m_primaryAvailableGeometry(services.primaryAvailableGeometry),
      m_presentPanel(services.presentPanel) {}

MeetingTranscriptWindowController::~MeetingTranscriptWindowController() {
    // Before the engine it was made on; it takes its view along.
    if (m_panel) {
        // Without the filter, nothing the window sends while it is destroyed can reach
        // panelWillClose and the closed handler.
        m_panel->removeEventFilter(this);
        delete m_panel.data();
    }
}

MeetingTranscriptMiniView* MeetingTranscriptWindowController::view() const {
    return m_view.data();
}

bool MeetingTranscriptWindowController::isPanelVisible() const {
    // A minimized panel counts as not visible, although the window still exists and is held.
    return m_panel && m_panel->isVisible() && m_panel->visibility() != QWindow::Minimized;
}

void MeetingTranscriptWindowController::showTranscriptWindow(std::shared_ptr<MeetingTranscript> transcript,
                                                             std::shared_ptr<MeetingLivePreviewController> livePreview,
                                                             MeetingTranscriptPanelActions actions) {
    std::optional<MeetingLivePreviewDisplay> display;
    // The display is built from addresses inside the controller, and this function's shared
    // pointer ends with the call, so another owner has to keep the controller alive while the
    // panel shows the preview.
    if (livePreview)
        display = MeetingLivePreviewDisplay{&livePreview->feed(), &livePreview->tail()};
    showPanel(std::move(transcript), std::move(display), std::move(actions.addMarker), std::move(actions.stop));
}

void MeetingTranscriptWindowController::setPanelClosedHandler(std::function<void()> onPanelClosed) {
    m_onPanelClosed = std::move(onPanelClosed);
}

void MeetingTranscriptWindowController::clearPanelClosedHandler() {
    m_onPanelClosed = {};
}

void MeetingTranscriptWindowController::transcriptDidChange() {
    if (m_transcript)
        m_transcript->publishChange();
}

void MeetingTranscriptWindowController::showStorageProblem(const std::optional<QString>& text) {
    // Absent text is stored as an empty string. releasePanelState leaves this field alone, so a
    // notice lasts from one panel to the next until a later call replaces it.
    m_storageProblem = text.value_or(QString());
    if (m_view)
        m_view->setStorageProblem(m_storageProblem);
}

void MeetingTranscriptWindowController::showPanel(std::shared_ptr<const MeetingTranscript> transcript,
                                                  std::optional<MeetingLivePreviewDisplay> livePreview,
                                                  std::function<bool()> onAddMarker, std::function<void()> onStop) {
    // The replaced panel stops being watched first, so its close reports
    // nothing.
    if (QQuickWindow* replaced = m_panel) {
        // `replaced` is a plain copy of the pointer because releasePanelState clears m_panel
        // before discard needs the window.
        replaced->removeEventFilter(this);
        releasePanelState();
        discard(replaced);
    } else {
        releasePanelState();
    }
    m_transcript = std::make_shared<LiveMeetingTranscript>(std::move(transcript));
    m_livePreview = std::move(livePreview);
    m_onAddMarker = std::move(onAddMarker);
    m_onStop = std::move(onStop);

    QPointer<MeetingTranscriptWindowController> self(this);
    MeetingTranscriptMiniView::Content content;
    content.transcript = m_transcript;
    content.livePreview = m_livePreview;
    // The wrappers look the members up at the time of the click. While releasePanelState has them
    // empty, a marker request returns false and a stop request does nothing; the QPointer covers a
    // controller that is gone.
    content.onAddMarker = [self] { return self && self->m_onAddMarker && self->m_onAddMarker(); };
    content.onStop = [self] {
        if (self && self->m_onStop)
            self->m_onStop();
    };
    // Closing through the window raises the same close event as the window system's own request,
    // so both end in panelWillClose.
    content.onClose = [self] {
        if (self && self->m_panel)
            self->m_panel->close();
    };
    auto* view = new MeetingTranscriptMiniView(
        MeetingTranscriptMiniView::Services{m_clock, m_timers, m_captureManager.data(), m_isStopInFlight,
                                            m_listServices.data(), m_grantRequester.data()},
        std::move(content));
    CreatedQuickWindow created =
        createQuickWindow(m_engine, kPanelSource, {{u"viewModel"_s, QVariant::fromValue(view)}});
    if (!created.window) {
        logLine(u"MeetingTranscriptPanel", u"Panel view failed to load: "_s + created.error);
        // The view has no parent yet, so it must be deleted by hand here. Releasing the state
        // makes hasTranscript false again; the closed handler is not called.
        delete view;
        releasePanelState();
        return;
    }
    QQuickWindow* window = created.window.release();
    // A child of its window, so it goes after the window's items, which
    // point into it.
    view->setParent(window);
    window->setTitle(m_transcript->transcript().meetingName);
    makeFramedFloatingPanel(*window);
    window->setMinimumSize(kMinimumSize);
    // With a free area of 1920 by 1040 at (0, 0), x is 0 + 1920 - 400 - 20 = 1500 and y is 20.
    // Adding the width to x() avoids QRect::right(), which is one pixel less. Without a screen the
    // frame stays at (0, 0).
    QRect frame(QPoint(0, 0), kPanelSize);
    const std::optional<QRect> available = m_primaryAvailableGeometry ? m_primaryAvailableGeometry() : std::nullopt;
    if (available)
        frame.moveTopLeft(QPoint(available->x() + available->width() - kPanelSize.width() - kScreenInset,
                                 available->y() + kScreenInset));
    window->setGeometry(frame);
    view->setChrome(LivePanelChrome::measure(*window));
    view->setStorageProblem(m_storageProblem);
    if (m_prepareAppearance)
        m_prepareAppearance(*window);
    // The filter and m_panel are in place before the window is presented, so a close that arrives
    // during presentation is already handled.
    window->installEventFilter(this);
    m_panel = window;
    m_view = view;
    // A supplied presenter takes over completely: neither show() nor the corner correction below
    // runs.
    if (m_presentPanel) {
        m_presentPanel(*window);
        return;
    }
    window->show();
    if (!available)
        return;
    // Openbox places a newly mapped window by its own policy, as Qt 6.4
    // gives a window created before its position no position hint; once
    // the first frame is up the window is mapped, its frame is known, and
    // the frame's top-right corner goes 20 px inside the free area's.
    const QRect area = *available;
    // The slot has to disconnect itself, but its connection exists only after connect returns; the
    // shared holder is captured first and filled then. The queued connection runs the slot in the
    // window's thread, as frameSwapped can come from the render thread.
    auto firstFrame = std::make_shared<QMetaObject::Connection>();
    *firstFrame = connect(
        window, &QQuickWindow::frameSwapped, window,
        [window, area, firstFrame] {
            disconnect(*firstFrame);
            // This uses the real frame width, decorations included, where the first placement knew
            // only the content size. A 410 px frame in a 1920 px area goes to x = 1490 instead of
            // 1500.
            const QPoint corner(area.x() + area.width() - window->frameGeometry().width() - kScreenInset,
                                area.y() + kScreenInset);
            if (window->framePosition() != corner)
                window->setFramePosition(corner);
        },
        Qt::QueuedConnection);
}

// Deletes no window, so a caller that still has to dispose of it must keep its own pointer first.
void MeetingTranscriptWindowController::releasePanelState() {
    m_panel = nullptr;
    m_view = nullptr;
    m_transcript.reset();
    m_livePreview.reset();
    m_onAddMarker = {};
    m_onStop = {};
}

bool MeetingTranscriptWindowController::eventFilter(QObject* watched, QEvent* event) {
    // The close is observed, not consumed: the base call returns false and the window goes on to
    // handle the event itself.
    if (event->type() == QEvent::Close && m_panel && watched == m_panel.data())
        panelWillClose(m_panel);
    return QObject::eventFilter(watched, event);
}

void MeetingTranscriptWindowController::panelWillClose(QQuickWindow* window) {
    // Once the state is released m_panel is null, so a repeated close stops here and is not
    // reported twice.
    if (!window || window != m_panel)
        return;
    window->removeEventFilter(this);
    releasePanelState();
    // The close event is still being delivered to it.
    window->deleteLater();
    // The state is already empty, so the handler can show a new panel. It runs from a copy because
    // it may replace or clear m_onPanelClosed while it is running.
    if (const std::function<void()> handler = m_onPanelClosed)
        handler();
}

void MeetingTranscriptWindowController::discard(QQuickWindow* window) {
    // The replacing show may come from a control of the window itself,
    // whose handler is still running: it goes on a later turn.
    window->hide();
    window->deleteLater();
}
