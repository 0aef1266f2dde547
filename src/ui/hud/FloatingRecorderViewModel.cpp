/*
 * Turns one content snapshot, taken at construction, into the texts, symbol, toast and live-text
 * measures that the QML view binds to. The state-derived answers come from the shared text
 * functions and cannot change for the life of the object, so a new state needs a new view model.
 * The live text is the exception: it is read from the voice-typing object on every call, and a
 * change signal makes the bindings read again. Measured heights travel back from QML and are kept
 * outside the object for the next build.
 */
#include "ui/hud/FloatingRecorderViewModel.h"

#include "ui/hud/FloatingRecorderTexts.h"
#include "ui/hud/LiveTextLayout.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

FloatingRecorderViewModel::FloatingRecorderViewModel(FloatingRecorderContent content,
                                                     FloatingAudioLevelState& levelState,
                                                     VoiceTypingLiveText* liveText, QObject* parent)
    : QObject(parent), m_content(std::move(content)), m_levelState(levelState), m_liveText(liveText) {
    // Both drawn strings are composed from the settled and the changing words together, so a
    // change to either source must refresh both; hence one shared signal.
    if (m_liveText) {
        connect(m_liveText, &VoiceTypingLiveText::confirmedChanged, this,
                &FloatingRecorderViewModel::liveTextChanged);
        connect(m_liveText, &VoiceTypingLiveText::tentativeChanged, this,
                &FloatingRecorderViewModel::liveTextChanged);
    }
}

// A kind added to or moved in one enumeration alone would still compile here, and later kinds
// would map to the wrong QML value.
FloatingRecorderViewModel::StateKind FloatingRecorderViewModel::stateKind() const {
    // The two enumerations list the states in the same order.
    return static_cast<StateKind>(static_cast<int>(m_content.state.kind));
}

QString FloatingRecorderViewModel::statusText() const {
    // Tests whether an override is present, not whether it has text: an empty override still
    // replaces the state's text.
    if (m_content.textOverride)
        return *m_content.textOverride;
    return hudStateText(m_content.state).value_or(QString());
}

bool FloatingRecorderViewModel::statusTextMuted() const {
    using Kind = FloatingRecorderState::Kind;
    return m_content.state.kind == Kind::modelLoading || m_content.state.kind == Kind::busy;
}

bool FloatingRecorderViewModel::showsSpinner() const {
    using Kind = FloatingRecorderState::Kind;
    return m_content.state.kind == Kind::modelLoading || m_content.state.kind == Kind::appleSpeechFallback;
}

QString FloatingRecorderViewModel::symbolName() const {
    const std::optional<HudStateSymbol> symbol = hudStateSymbol(m_content.state);
    return symbol ? symbol->name : QString();
}

FloatingRecorderViewModel::ColorRole FloatingRecorderViewModel::symbolColor() const {
    const std::optional<HudStateSymbol> symbol = hudStateSymbol(m_content.state);
    if (!symbol)
        return ColorRole::NO_COLOR;
    switch (symbol->color) {
    case HudColorRole::warning: return ColorRole::WARNING;
    case HudColorRole::error: return ColorRole::ERROR;
    case HudColorRole::secondaryText: return ColorRole::SECONDARY_TEXT;
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new role is not handled.
    return ColorRole::NO_COLOR;
}

FloatingRecorderViewModel::ToastKind FloatingRecorderViewModel::toastKind() const {
    if (m_content.noticeToast)
        return ToastKind::NOTICE;
    if (m_content.deviceToast)
        return m_content.deviceToastProminent ? ToastKind::PROMINENT_DEVICE : ToastKind::DEVICE;
    return ToastKind::NO_TOAST;
}

// Must keep the same precedence as toastKind(), or the toast would be drawn in one style with the
// other's text.
QString FloatingRecorderViewModel::toastText() const {
    return m_content.noticeToast.value_or(m_content.deviceToast.value_or(QString()));
}

QString FloatingRecorderViewModel::liveConfirmedText() const {
    return m_liveText ? composedLiveText(m_liveText->confirmed(), m_liveText->tentative()).confirmed : QString();
}

QString FloatingRecorderViewModel::liveTentativeText() const {
    if (!m_liveText)
        return {};
    const ComposedLiveText composed = composedLiveText(m_liveText->confirmed(), m_liveText->tentative());
    // The separator travels with the changing words, so the confirmed string stays free of a
    // trailing gap when nothing follows it.
    return composed.separator + composed.tentative;
}

// The leading :: picks the free function; without it the name would resolve to this member, which
// would call itself without end.
double FloatingRecorderViewModel::liveTextLineHeight() const { return ::liveTextLineHeight(); }
double FloatingRecorderViewModel::liveTextLineSpacing() const { return kLiveTextLineSpacing; }
double FloatingRecorderViewModel::liveTextWidth() const { return kLiveTextWidth; }
double FloatingRecorderViewModel::rememberedLiveTextHeight() const { return ::rememberedLiveTextHeight(); }

QString FloatingRecorderViewModel::durationText(double seconds) const { return hudDurationText(seconds); }

double FloatingRecorderViewModel::progressFraction(double elapsed, double estimatedDuration) const {
    return estimatedProgressFraction(elapsed, estimatedDuration);
}

QVariantMap FloatingRecorderViewModel::liveTextViewport(double height) const {
    const LiveTextViewport viewport = ::liveTextViewport(height);
    // QML reads these entries by name, so a key renamed here becomes undefined there without a
    // compile error.
    return {{u"lineCount"_s, viewport.lineCount},
            {u"linesInView"_s, viewport.linesInView},
            {u"viewportHeight"_s, viewport.viewportHeight},
            {u"textOffset"_s, viewport.textOffset},
            {u"topPadding"_s, viewport.topPadding},
            {u"fades"_s, viewport.fades}};
}

QVariantList FloatingRecorderViewModel::liveTextFadeStops(double viewportHeight) const {
    QVariantList stops;
    for (const LiveTextFadeStop& stop : ::liveTextFadeStops(viewportHeight))
        stops.append(QVariantMap{{u"location"_s, stop.location}, {u"opacity"_s, stop.opacity}});
    return stops;
}

// Stored outside this object, so the height survives the rebuild; the window controller sets it
// back to 0 when the live-text panel is not shown.
void FloatingRecorderViewModel::rememberLiveTextHeight(double height) { setRememberedLiveTextHeight(height); }

void FloatingRecorderViewModel::noteLiveTextLineCountChanged() { Q_EMIT liveTextLineCountChanged(); }
