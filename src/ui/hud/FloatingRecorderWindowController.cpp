/*
 * Runs the floating recorder's window: picks a screen, computes the frame, builds the QML content
 * for a state and decides when the window hides. Calls that change the state or a toast store it
 * first and then go through show(), which sizes the window and replaces the content as a whole;
 * audio levels and durations flow through the shared level state without a rebuild. While
 * recording, the live text opening or closing its panel takes a lighter path, updateLayout(),
 * which keeps the window where it is. A generation counter, raised by show() and hideNow(), keeps
 * a timer of an earlier state from hiding a later one. Without a QML engine there is no window,
 * and shows are skipped.
 */
#include "ui/hud/FloatingRecorderWindowController.h"

#include "core/Log.h"
#include "platform/windows/FloatingPanelWindow.h"
#include "ui/design/VoiceOverAnnouncements.h"
#include "ui/hud/FloatingRecorderFrames.h"
#include "ui/hud/FloatingRecorderTexts.h"
#include "ui/hud/LiveTextLayout.h"
#include "voicetyping/VoiceTypingLiveText.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegion>
#include <QScreen>

#include <chrono>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Kind = FloatingRecorderState::Kind;
namespace Frames = FloatingRecorderFrames;

namespace {

constexpr QStringView kTag = u"FloatingRecorderWindow";

// Pairs the whole screen with the part left free by taskbars and docks; the frame calculation
// needs both.
HudScreen hudScreenOf(const QScreen& screen) {
    return {QRectF(screen.geometry()), QRectF(screen.availableGeometry())};
}

// The states read aloud to screen readers. A kind not listed here stays silent, which is also what
// a newly added kind gets.
bool isAnnounced(Kind kind) {
    switch (kind) {
    case Kind::pasteFailed:
    case Kind::failedAudioSaved:
    case Kind::recordingNotSaved:
    case Kind::recordingStartFailed:
    case Kind::appleSpeechFallback:
    case Kind::busy:
    case Kind::microphoneRequired:
    case Kind::accessibilityRequired: return true;
    default: return false;
    }
}

// Rounds up, so a timer does not fire before the time asked for: 1.2341 s becomes 1235 ms, and a
// tiny positive remainder still waits 1 ms.
std::chrono::milliseconds millisecondsOf(double seconds) {
    return std::chrono::milliseconds(static_cast<qint64>(std::ceil(seconds * 1000)));
}

// Every ink capsule of the content, as the window is cut to them without a
// compositing manager.
void collectCapsules(QQuickItem* item, QQuickItem* root, QRegion& region) {
    if (!item || !item->isVisible() || item->opacity() <= 0)
        return;
    // The QML engine appends a generated suffix to the class name of a type defined in QML, so
    // only the start can be compared.
    if (QString::fromUtf8(item->metaObject()->className()).startsWith(u"InkSurface"_s)) {
        const QRect box = item->mapRectToItem(root, QRectF(0, 0, item->width(), item->height())).toAlignedRect();
        // The live-text card is a rounded rectangle; every other surface a
        // capsule (radius below 0).
        const QVariant radius = item->property("radius");
        const QRegion capsule = floatingWindowOutline(box, radius.isValid() ? int(std::round(radius.toDouble())) : -1);
        region += capsule;
        // Whatever lies inside a capsule is already covered by its outline, so its children are
        // not visited.
        return;
    }
    for (QQuickItem* child : item->childItems())
        collectCapsules(child, root, region);
}

} // namespace

// The real desktop behind the screen functions. Each one asks Qt when called, so a screen plugged
// in or removed later is seen by the next show.
HudScreens HudScreens::system() {
    HudScreens screens;
    screens.screens = [] {
        QList<HudScreen> all;
        for (const QScreen* screen : QGuiApplication::screens())
            all.append(hudScreenOf(*screen));
        return all;
    };
    screens.primary = []() -> std::optional<HudScreen> {
        if (const QScreen* primary = QGuiApplication::primaryScreen())
            return hudScreenOf(*primary);
        return std::nullopt;
    };
    screens.pointer = [] { return QCursor::pos(); };
    screens.screenOf = [](const QQuickWindow& window) -> std::optional<HudScreen> {
        if (const QScreen* screen = window.screen())
            return hudScreenOf(*screen);
        return std::nullopt;
    };
    return screens;
}

// The services parameter is moved into m_services first, so everything after it reads the member.
// With no engine the constructor stops before making a window, and the methods that can be called
// from outside cope with a null m_window.
FloatingRecorderWindowController::FloatingRecorderWindowController(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_audioLevelState(m_services.clock),
      m_delayedSteps(m_services.timers, this) {
    if (!m_services.engine)
        return;
    m_window = std::make_unique<QQuickWindow>();
    m_window->setObjectName(u"floatingRecorderWindow"_s);
    m_window->setTitle(u"Murmurscribe"_s);
    m_window->setColor(Qt::transparent);
    m_window->setGeometry(0, 0, 200, 60);
    if (m_services.makePanel)
        m_services.makePanel(*m_window);
    // Dragged by its background: the panel has no controls.
    m_window->installEventFilter(this);
}

// Content items have no QObject parent, only a visual one, so the window would not delete them.
// They go here, in the body, because their view models refer to m_audioLevelState, which is
// destroyed only afterwards. Retired items the event loop has already deleted read as null, and
// deleting null does nothing.
FloatingRecorderWindowController::~FloatingRecorderWindowController() {
    m_autoHideTask.reset();
    if (m_window)
        m_window->hide();
    for (const QPointer<QQuickItem>& retired : std::as_const(m_retiredContentItems))
        delete retired.data();
    delete m_contentItem.data();
}

void FloatingRecorderWindowController::setLiveText(VoiceTypingLiveText* liveText) {
    if (m_liveText)
        disconnect(m_liveText, nullptr, this, nullptr);
    m_liveText = liveText;
    // Takes the present situation as the baseline, so the first signal counts as a change only if
    // it differs from now. The layout itself is not touched here.
    m_liveTextVisible = liveTextPanelShouldShow();
    if (!liveText)
        return;
    // Only a real change of whether the panel is due rebuilds the content,
    // one turn later; not every word.
    for (auto signal : {&VoiceTypingLiveText::isActiveChanged, &VoiceTypingLiveText::confirmedChanged,
                        &VoiceTypingLiveText::tentativeChanged})
        connect(liveText, signal, this, &FloatingRecorderWindowController::liveTextChanged);
}

void FloatingRecorderWindowController::setAppearance(const std::function<void(QQuickWindow&)>& appearance) {
    if (m_window && appearance)
        appearance(*m_window);
}

void FloatingRecorderWindowController::liveTextChanged() {
    const bool visible = liveTextPanelShouldShow();
    if (visible == m_liveTextVisible)
        return;
    // Stored before the call is queued, so further words in the same turn return above and do not
    // queue it again. If the panel's need flips back before the queued call runs, updateLayout()
    // finds nothing to change.
    m_liveTextVisible = visible;
    QMetaObject::invokeMethod(this, &FloatingRecorderWindowController::updateLayout, Qt::QueuedConnection);
}

// An active session without any words yet does not open the panel; the first settled or changing
// word does.
bool FloatingRecorderWindowController::liveTextPanelShouldShow() const {
    return m_liveText && m_liveText->isActive() &&
           (!m_liveText->confirmed().isEmpty() || !m_liveText->tentative().isEmpty());
}

bool FloatingRecorderWindowController::isWindowVisible() const {
    return m_window && m_window->isVisible();
}

// The screen under the pointer, so the recorder appears where the user is working; the primary
// screen when the pointer lies on none of them.
std::optional<HudScreen> FloatingRecorderWindowController::targetScreen() const {
    const QPoint pointer = m_services.screens.pointer ? m_services.screens.pointer() : QPoint();
    if (m_services.screens.screens) {
        for (const HudScreen& screen : m_services.screens.screens()) {
            if (screen.frame.contains(pointer))
                return screen;
        }
    }
    return m_services.screens.primary ? m_services.screens.primary() : std::nullopt;
}

// The toast the window must leave room for. installContent() picks the toast to draw by the same
// rule, and the two must agree, or the toast would not fit the frame.
std::optional<QString> FloatingRecorderWindowController::frameToast(const FloatingRecorderState& state) const {
    if (m_currentNoticeToast)
        return m_currentNoticeToast;
    if (state.kind == Kind::recording)
        return m_currentDeviceToast;
    return std::nullopt;
}

// The readiness and screen checks come before any member is changed, so a skipped show leaves the
// previous state, its toasts and its hide timer as they were. The argument may be m_currentState
// itself, as showNotice() passes it.
void FloatingRecorderWindowController::show(const FloatingRecorderState& state) {
    if (!contentReady()) {
        // A content still loading has said so; the window is there.
        if (!m_window)
            logLine(u"FloatingRecorderWindow: show skipped because the window is unavailable"_s);
        return;
    }
    const std::optional<HudScreen> screen = targetScreen();
    if (!screen) {
        const QPoint pointer = m_services.screens.pointer ? m_services.screens.pointer() : QPoint();
        const qsizetype count = m_services.screens.screens ? m_services.screens.screens().size() : 0;
        logLine(u"FloatingRecorderWindow: show skipped because no target screen is available (screens="_s +
                QString::number(count) + u", mouse=("_s + Frames::numberText(pointer.x()) + u", "_s +
                Frames::numberText(pointer.y()) + u"))"_s);
        return;
    }
    // Only the step into recording drops a notice left from before. A notice raised during a
    // recording survives the repeated shows of that same state.
    if (state.kind == Kind::recording && m_currentState.kind != Kind::recording) {
        m_currentNoticeToast.reset();
        m_noticeShownAt.reset();
    }
    m_currentState = state;
    announceStateForVoiceOver(state);
    // Raised for every show, so a hide timer started for the previous state no longer matches. A
    // result state then gets its own timer; showing it again restarts its full display time.
    ++m_stateGeneration;
    m_autoHideTask.reset();
    if (Frames::isResultState(state)) {
        m_resultStateShownAt = m_services.clock.nowSeconds();
        startAutoHide(Frames::minimumDisplaySeconds(state));
    } else {
        m_resultStateShownAt.reset();
    }

    const bool showsLiveText = state.kind == Kind::recording && liveTextPanelShouldShow();
    // Without the panel a remembered height is stale, and the next panel would open at the size of
    // an earlier text.
    if (!showsLiveText)
        setRememberedLiveTextHeight(0);
    const Frames::FrameInput input{state, hudStateText(state), frameToast(state),
                                   !m_audioLevelState.appleSpeechVolatilePreview().isEmpty(), showsLiveText,
                                   liveTextLineHeight()};
    const QRectF frame = Frames::hudWindowFrame(input, screen->frame, screen->visibleFrame);
    logLine(u"🪟 Floating Window Position:"_s);
    logLine(u"   Full screen frame: "_s + Frames::rectText(screen->frame));
    logLine(u"   Visible screen frame: "_s + Frames::rectText(screen->visibleFrame));
    logLine(u"   Window position: x="_s + Frames::numberText(frame.x()) + u", y="_s + Frames::numberText(frame.bottom()));
    logLine(u"   Window size: "_s + Frames::numberText(frame.width()) + u" x "_s + Frames::numberText(frame.height()));
    logLine(u"   Calculated center X: "_s + Frames::numberText(screen->frame.center().x()) + u" - "_s +
            Frames::numberText(frame.width()) + u" / 2 = "_s + Frames::numberText(frame.x()));
    // The frame must be set before the content is installed, because installContent() positions
    // the item from m_frame.
    setFrame(frame);
    installContent(state, showsLiveText, /*liveTextAnimatesIn=*/false);
    // Shown without activating anything: the window takes no focus.
    m_window->show();
    m_window->raise();
    // A window manager may have placed the newly mapped window by its own
    // rules; the frame asked for wins.
    if (m_window->geometry() != m_frame.toAlignedRect())
        m_window->setGeometry(m_frame.toAlignedRect());
}

// m_frame keeps the exact fractions for placing the content, while the window gets whole pixels
// that enclose them: x 100.5 with width 200 becomes x 100 with width 201.
void FloatingRecorderWindowController::setFrame(const QRectF& frame) {
    m_frame = frame;
    m_window->setGeometry(frame.toAlignedRect());
}

// Starts loading the content in the background ahead of the first show. Calling it again does
// nothing once a component exists, and contentReady() loads on its own if this was not called.
void FloatingRecorderWindowController::prepareContent() {
    if (m_component || !m_window)
        return;
    m_component = std::make_unique<QQmlComponent>(m_services.engine, m_services.contentSource, QQmlComponent::Asynchronous);
}

// True only when a content item can be created right now. It may replace the component, and after
// a failed load it closes the window for good, so callers must not use m_window after a false
// result.
bool FloatingRecorderWindowController::contentReady() {
    if (!m_window)
        return false;
    // A load still under way is finished here: the engine's loader waits for
    // it rather than starting another.
    if (!m_component || m_component->isLoading())
        m_component =
            std::make_unique<QQmlComponent>(m_services.engine, m_services.contentSource, QQmlComponent::PreferSynchronous);
    // Qt cannot create from a component that is not ready.
    if (m_component->isReady())
        return true;
    // A new load can still wait on imports that another load (the main
    // window's, early in the launch) is compiling: this show is skipped, and
    // the next one finds the load further on.
    if (m_component->isLoading()) {
        logLine(kTag, u"content still loading; the show is skipped"_s);
        return false;
    }
    // The error text has to be read before closeWindow(), which destroys the component holding it.
    logLine(kTag, u"content failed to load: "_s + m_component->errorString());
    // Without its content the panel has nothing to show: it goes without a
    // window, as without the windows' engine, and every show is skipped.
    closeWindow();
    return false;
}

// Builds the new content completely before touching the old one, so a failed build leaves what was
// there in place. Needs m_frame to be set already for the size the content belongs in.
void FloatingRecorderWindowController::installContent(const FloatingRecorderState& state, bool showsLiveText,
                                                      bool liveTextAnimatesIn) {
    if (!contentReady())
        return;
    FloatingRecorderContent content;
    content.state = state;
    content.deviceToast = state.kind == Kind::recording && !m_currentNoticeToast ? m_currentDeviceToast : std::nullopt;
    content.deviceToastProminent = m_currentDeviceToastProminent;
    content.noticeToast = m_currentNoticeToast;
    content.showsLiveText = showsLiveText;
    content.liveTextAnimatesIn = liveTextAnimatesIn;
    auto* viewModel = new FloatingRecorderViewModel(content, m_audioLevelState, m_liveText.data());
    // The view model is passed as an initial property so that the first evaluation of the bindings
    // already finds it. It has no parent yet, which is why the failure path below deletes it by
    // hand.
    QObject* created = m_component->createWithInitialProperties({{u"viewModel"_s, QVariant::fromValue(viewModel)}});
    auto* item = qobject_cast<QQuickItem*>(created);
    if (!item) {
        logLine(kTag, u"content failed to build: "_s + m_component->errorString());
        delete created;
        delete viewModel;
        return;
    }
    // Keeps the JavaScript garbage collector from deleting an item that this class deletes itself.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    // The old content leaves the window at once and is deleted once the
    // event loop is back, its view model with it: a handler of its own may
    // be what called this.
    // The view model is the item's child, so it outlives the item's
    // bindings, which would otherwise read it gone; the retired items are
    // deleted with the controller at the latest, before the level model.
    m_retiredContentItems.removeAll(nullptr);
    if (m_contentItem) {
        m_contentItem->setVisible(false);
        m_contentItem->setParentItem(nullptr);
        m_contentItem->deleteLater();
        m_retiredContentItems.append(m_contentItem);
    }
    viewModel->setParent(item);
    m_content = viewModel;
    m_contentItem = item;
    // Sets the visual parent only; ownership stays with the controller.
    item->setParentItem(m_window->contentItem());
    // Bottom-aligned with 12 below while the live text shows, else centred.
    const double width = m_frame.width();
    const double height = m_frame.height();
    const double bottomPad = showsLiveText ? 12 : 0;
    // Width and height are captured by value, which holds because every setFrame() is followed by
    // a new content. In a 300 by 100 frame, an item of 200 by 40 lands at x 50, y 30 when centred,
    // and at y 48 (100 - 12 - 40) with live text.
    const auto place = [item, width, height, bottomPad, showsLiveText] {
        if (!item)
            return;
        const double w = std::min(width, item->implicitWidth());
        const double h = std::min(height - bottomPad, item->implicitHeight());
        item->setSize(QSizeF(w, h));
        item->setX((width - w) / 2);
        item->setY(showsLiveText ? height - bottomPad - h : (height - h) / 2);
    };
    place();
    // The item is also the context of these connections, so they end with it and the captured
    // pointer is not used after its deletion.
    connect(item, &QQuickItem::implicitWidthChanged, item, place);
    connect(item, &QQuickItem::implicitHeightChanged, item, place);
    connect(viewModel, &FloatingRecorderViewModel::liveTextLineCountChanged, this,
            &FloatingRecorderWindowController::refreshShadowSoon);
    // Records what the window really contains; updateLayout() compares against this rather than
    // against what the live text last asked for.
    m_liveTextShownInWindow = showsLiveText;
    refreshShadowSoon();
}

void FloatingRecorderWindowController::refreshShadowSoon() {
    if (!m_window)
        return;
    // The outline is read from the items as they are at that moment, so the second pass picks up
    // sizes that were still changing at the first. The window may be closed in between, hence the
    // check inside the step.
    for (const auto delay : {50ms, 450ms}) {
        m_delayedSteps.after(delay, [this] {
            shapeToContent();
            if (m_window)
                m_window->update();
        });
    }
}

void FloatingRecorderWindowController::shapeToContent() {
    if (!m_window || !m_contentItem)
        return;
    // With a compositing manager the transparency does the cutting (and
    // keeps the edges smooth); off X11 there is nothing to cut.
    if (hasCompositingManager()) {
        // Removes a mask left from a time without compositing, and leaves the window alone when
        // there is none.
        if (!m_window->mask().isEmpty())
            m_window->setMask(QRegion());
        return;
    }
    QRegion region;
    collectCapsules(m_contentItem, m_window->contentItem(), region);
    // Qt takes an empty region as no mask, so content without a visible capsule leaves the window
    // uncut.
    m_window->setMask(region);
}

// Speaks a state's text once, however often the state is shown again. A silent state in between
// clears the memory: busy, busy is read once, while busy, recording, busy is read twice.
void FloatingRecorderWindowController::announceStateForVoiceOver(const FloatingRecorderState& state) {
    if (!isAnnounced(state.kind)) {
        m_lastVoiceOverAnnouncement.reset();
        return;
    }
    const std::optional<QString> text = hudStateText(state);
    if (!text) {
        m_lastVoiceOverAnnouncement.reset();
        return;
    }
    if (text == m_lastVoiceOverAnnouncement)
        return;
    m_lastVoiceOverAnnouncement = text;
    announceForVoiceOver(m_services.announcer, *text, AnnouncementPriority::high);
}

// Hides the window after the given time, provided no show or hide came in between: the generation
// captured here must still be the current one when the timer fires.
void FloatingRecorderWindowController::startAutoHide(double seconds) {
    const qint64 generation = m_stateGeneration;
    m_autoHideTask = m_services.timers.singleShot(millisecondsOf(seconds), this, [this, generation] {
        if (m_stateGeneration == generation)
            hideNow();
    });
}

// Hides at once, or as soon as the result state and the notice have both had their time. With a
// result minimum of, say, 2 s shown 0.5 s ago and a notice shown 1 s ago, 1.5 s and 2 s remain, so
// the window goes after 2 s.
void FloatingRecorderWindowController::hide() {
    double remaining = 0;
    const double now = m_services.clock.nowSeconds();
    if (Frames::isResultState(m_currentState) && m_resultStateShownAt)
        remaining = Frames::minimumDisplaySeconds(m_currentState) - std::max(0.0, now - *m_resultStateShownAt);
    if (m_currentNoticeToast && m_noticeShownAt) {
        const double elapsed = now - *m_noticeShownAt;
        // A negative elapsed time means the clock was set back; the notice then gets its full 3 s
        // again instead of a longer wait.
        remaining = elapsed >= 0 ? std::max(remaining, 3 - elapsed) : std::max(remaining, 3.0);
    }
    if (remaining <= 0) {
        hideNow();
        return;
    }
    m_autoHideTask.reset();
    startAutoHide(remaining);
}

// Clears everything tied to this appearance, so the next one starts without old toasts, levels or
// heights. m_currentState keeps its last value, which is why other methods check the window's
// visibility along with the state.
void FloatingRecorderWindowController::hideNow() {
    m_autoHideTask.reset();
    m_lastVoiceOverAnnouncement.reset();
    ++m_stateGeneration;
    m_resultStateShownAt.reset();
    m_currentDeviceToast.reset();
    m_currentDeviceToastProminent = false;
    m_currentNoticeToast.reset();
    m_noticeShownAt.reset();
    m_audioLevelState.reset();
    m_liveTextShownInWindow = false;
    setRememberedLiveTextHeight(0);
    if (m_window)
        m_window->hide();
}

// Clears the old detail text before show(), which sizes the window by whether there is one. An
// estimate that is zero, negative, infinite or not a number is replaced by the default, as the
// progress display needs a usable duration.
void FloatingRecorderWindowController::showTranscribing(double estimatedSeconds) {
    m_audioLevelState.setAppleSpeechVolatilePreview(QString());
    const bool valid = std::isfinite(estimatedSeconds) && estimatedSeconds > 0;
    m_audioLevelState.setTranscriptionEstimatedDuration(
        valid ? estimatedSeconds : FloatingAudioLevelState::kDefaultTranscriptionEstimate);
    show(FloatingRecorderState::Kind::transcribing);
}

void FloatingRecorderWindowController::setTranscribingDetail(const QString& detail) {
    const QString trimmed = detail.trimmed();
    if (trimmed == m_audioLevelState.appleSpeechVolatilePreview())
        return;
    // Stored even while the window is hidden or in another state. Only a visible transcribing
    // state is shown again, since its frame depends on whether a detail is present.
    m_audioLevelState.setAppleSpeechVolatilePreview(trimmed);
    if (isWindowVisible() && m_currentState.kind == Kind::transcribing)
        show(FloatingRecorderState::Kind::transcribing);
}

bool FloatingRecorderWindowController::showNotice(const QString& text) {
    if (!isWindowVisible()) {
        logLine(u"FloatingRecorderWindow: notice skipped because the HUD is not visible"_s);
        return false;
    }
    // Must be set before show(), which reads it for both frame and content. The notice has no
    // expiry timer of its own: it goes when the window hides or a new recording begins.
    m_currentNoticeToast = text;
    m_noticeShownAt = m_services.clock.nowSeconds();
    show(m_currentState);
    announceForVoiceOver(m_services.announcer, text, AnnouncementPriority::high);
    return true;
}

// Device toasts belong to a recording in progress; at any other time the call is refused. While a
// notice is up, the device toast is kept but not drawn.
bool FloatingRecorderWindowController::showDeviceToast(const QString& text, bool prominent) {
    if (!isWindowVisible() || m_currentState.kind != Kind::recording)
        return false;
    m_currentDeviceToast = text;
    m_currentDeviceToastProminent = prominent;
    show(FloatingRecorderState::Kind::recording);
    // An older toast's expiry leaves a newer toast alone.
    m_delayedSteps.after(prominent ? 4000ms : 3000ms, [this, text] {
        // Also true when hideNow() has already cleared the toast, so a late expiry does not bring
        // anything back.
        if (m_currentDeviceToast != text)
            return;
        m_currentDeviceToast.reset();
        m_currentDeviceToastProminent = false;
        if (m_currentState.kind == Kind::recording && isWindowVisible())
            show(FloatingRecorderState::Kind::recording);
    });
    return true;
}

bool FloatingRecorderWindowController::showDoneIfHidden() {
    if (isWindowVisible())
        return false;
    show(FloatingRecorderState::Kind::done);
    // show() may have been skipped, for want of a screen or of loaded content, so the result is
    // read from the window itself.
    return isWindowVisible();
}

// Runs without a rebuild: the content already on screen holds the same level state.
void FloatingRecorderWindowController::setAudioLevel(float level, double recordingDuration) {
    m_audioLevelState.setLevel(level);
    m_audioLevelState.setRecordingDuration(recordingDuration);
}

// Resizes for the live-text panel opening or closing during a recording. A show() between the
// queued call and this one has already installed the right content, and the comparison with
// m_liveTextShownInWindow then ends it here.
void FloatingRecorderWindowController::updateLayout() {
    if (!isWindowVisible() || m_currentState.kind != Kind::recording ||
        liveTextPanelShouldShow() == m_liveTextShownInWindow)
        return;
    // The screen the window is on, not the one under the pointer, so the recorder does not jump to
    // another screen in the middle of a recording.
    std::optional<HudScreen> screen =
        m_services.screens.screenOf ? m_services.screens.screenOf(*m_window) : std::nullopt;
    if (!screen && !targetScreen())
        return;
    const bool showsLiveText = liveTextPanelShouldShow();
    const Frames::FrameInput input{FloatingRecorderState::Kind::recording, std::nullopt,
                                   frameToast(FloatingRecorderState::Kind::recording), false, showsLiveText,
                                   liveTextLineHeight()};
    const QSizeF size = Frames::hudWindowSize(input);
    const std::optional<QRectF> visible = screen ? std::optional<QRectF>(screen->visibleFrame) : std::nullopt;
    // Where the window is now: the user may have dragged it.
    const QRectF current = m_window->geometry();
    const QRectF frame = Frames::clampedHUDFrame(visible, current, size.width(), size.height());
    if (!showsLiveText)
        setRememberedLiveTextHeight(0);
    setFrame(frame);
    // The panel animates only here, where it opens in a window already on screen; a closing panel
    // has nothing to animate in.
    installContent(FloatingRecorderState::Kind::recording, showsLiveText, /*liveTextAnimatesIn=*/showsLiveText);
}

// Takes the recorder out of use for the rest of the controller's life: with m_window null,
// contentReady() answers false and later shows are skipped. The content goes before the window it
// is drawn in.
void FloatingRecorderWindowController::closeWindow() {
    if (!m_window)
        return;
    m_autoHideTask.reset();
    m_window->setOpacity(0);
    delete m_contentItem.data();
    delete m_content.data();
    m_window->hide();
    m_window->close();
    m_window.reset();
    // Nor is a load left to finish after the engine it runs in.
    m_component.reset();
}

bool FloatingRecorderWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.get() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton) {
            // Hands the drag to the window system, so m_frame no longer tells where the window is
            // afterwards; updateLayout() reads the window's geometry for that reason. The press is
            // consumed and does not reach the content.
            m_window->startSystemMove();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
