/*
 * Works out how large the floating panel must be for what it shows, and where it goes on the
 * screen. hudWindowSize starts from the state's minimum width and a height of 60, then lets the
 * toast, the state's text and the live text enlarge that. hudWindowFrame places the result on a
 * screen, while clampedHUDFrame fits a given size around a frame that already exists. Text is
 * measured through one shared font.
 */
#include "ui/hud/FloatingRecorderFrames.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using Kind = FloatingRecorderState::Kind;

namespace FloatingRecorderFrames {

namespace {

const QFontMetricsF& measuringFont() {
    // Made on the first call, so the application object must exist by then; a later change of the
    // application font has no effect here.
    static const QFontMetricsF metrics = [] {
        QFont font = QGuiApplication::font();
        font.setPixelSize(12);
        font.setWeight(QFont::Medium);
        return QFontMetricsF(font);
    }();
    return metrics;
}

} // namespace

bool isResultState(const FloatingRecorderState& state) {
    // Derived from the display time, so giving a kind a time above 0 also makes it a result state.
    return minimumDisplaySeconds(state) > 0;
}

double minimumDisplaySeconds(const FloatingRecorderState& state) {
    switch (state.kind) {
    case Kind::done: return 1.2;
    case Kind::noSpeech: return 1.8;
    case Kind::pasteFailed:
    case Kind::failedAudioSaved:
    case Kind::recordingNotSaved: return 2.5;
    default: return 0;
    }
}

double minimumWidth(const FloatingRecorderState& state, bool hasDetail) {
    switch (state.kind) {
    case Kind::modelLoading:
        // The two optimization phases get the wider panel; another phase, or none, gets 200.
        return state.modelLoadPhase == ModelLoadDiagnosticPhase::firstOptimization ||
                       state.modelLoadPhase == ModelLoadDiagnosticPhase::suspectedRepeatedOptimization
                   ? 380
                   : 200;
    case Kind::recording:
    case Kind::done: return 112;
    case Kind::transcribing: return hasDetail ? 360 : 112;
    case Kind::noSpeech: return 190;
    case Kind::pasteFailed:
    case Kind::failedAudioSaved:
    case Kind::recordingNotSaved:
    case Kind::recordingStartFailed:
    case Kind::appleSpeechFallback: return 240;
    case Kind::busy:
    case Kind::microphoneRequired:
    case Kind::accessibilityRequired: return 180;
    }
    return 112;
}

double textAllowance(const FloatingRecorderState& state) {
    switch (state.kind) {
    case Kind::recording: return 52;
    case Kind::done: return 40;
    case Kind::transcribing: return 34;
    default: return 54;
    }
}

double singleLineWidth(const QString& text) {
    return measuringFont().horizontalAdvance(text);
}

double wrappedHeight(const QString& text, double width) {
    // The box is practically unlimited in height, so only the width makes the text wrap.
    const QRectF box(0, 0, width, std::numeric_limits<int>::max() / 2.0);
    return measuringFont().boundingRect(box, Qt::TextWordWrap, text).height();
}

double hudPillWidth(const QString& text, const FloatingRecorderState& state) {
    // For noSpeech, a text 100.3 wide gives 100.3 + 54, rounded up to 155; hudWindowSize then
    // raises that to the state's minimum of 190.
    return std::min(std::ceil(singleLineWidth(text) + textAllowance(state)), 420.0);
}

QSizeF hudWindowSize(const FrameInput& input) {
    double toastWidth = 0;
    double height = 60;
    if (input.toast) {
        // The cap applies before the 10 is added: a text 500 wide gives 460 + 10 = 470, and one
        // 100 wide gives 152, raised to 200.
        toastWidth = std::max(std::min(std::ceil(singleLineWidth(*input.toast) + 42), kToastCap) + 10, 200.0);
        // The wrap width 418 is the cap of 460 less the 42 added around the text. Height beyond 11
        // is added to 86, so a wrapped height of 30 gives 105.
        height = 86 + std::max(0.0, std::ceil(wrappedHeight(*input.toast, 418)) - 11);
    }
    double width = std::max(minimumWidth(input.state, input.hasDetail), toastWidth);
    if (input.stateText) {
        width = std::max(width, hudPillWidth(*input.stateText, input.state));
        // Wraps at the room the widest capsule leaves for text, 366 for noSpeech. The first 24 of
        // the height are already in the base: a text 34 high adds 10.
        const double textHeight = std::ceil(wrappedHeight(*input.stateText, 420 - textAllowance(input.state)));
        if (textHeight >= 24)
            height += textHeight - 24;
    }
    if (input.state.kind == Kind::recording && input.showsLiveText) {
        const double above = input.toast ? std::ceil(wrappedHeight(*input.toast, 418)) + 40 : 24;
        height = above + 3 * input.liveTextLineHeight + 60;
        width = std::max(width, kLiveTextWidth);
    }
    return {width, height};
}

QRectF hudWindowFrame(const FrameInput& input, const QRectF& screenFrame, const QRectF& visibleFrame) {
    const QSizeF size = hudWindowSize(input);
    const double x = screenFrame.center().x() - size.width() / 2;
    // The horizontal centre comes from the whole screen and the bottom from the work area. With
    // the work area ending at 1040, a panel 60 high starts at 960.
    const double y = visibleFrame.bottom() - kBottomGap - size.height();
    return {x, y, size.width(), size.height()};
}

QRectF clampedHUDFrame(const std::optional<QRectF>& visibleFrame, const QRectF& currentFrame, double width,
                       double height) {
    double x = currentFrame.center().x() - width / 2;
    double y = currentFrame.bottom() - height;
    if (visibleFrame) {
        // Top-down: the bottom edge stays inside, then the top; the right
        // edge wins over the left.
        y = std::min(visibleFrame->bottom() - height, std::max(visibleFrame->top(), y));
        // The outer min is applied last and so decides: a panel 500 wide in a work area from 0 to
        // 400 gets x = -100.
        x = std::min(visibleFrame->right() - width, std::max(visibleFrame->left(), x));
    }
    return {x, y, width, height};
}

QString numberText(double value) {
    // Infinity equals its own floor, so the finite test keeps it out of this branch. 112 becomes
    // "112.0"; a fraction is written with up to 15 significant digits, so 0.1 + 0.2 reads "0.3".
    if (std::isfinite(value) && value == std::floor(value))
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', 15);
}

QString rectText(const QRectF& rect) {
    return u"("_s + numberText(rect.x()) + u", "_s + numberText(rect.y()) + u", "_s + numberText(rect.width()) +
           u", "_s + numberText(rect.height()) + u")"_s;
}

} // namespace FloatingRecorderFrames
