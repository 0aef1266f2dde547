/*
 * Checks the words, symbols, durations and progress values the floating recorder displays. State
 * text and symbol are looked up from a state and, for model loading, its phase; duration and
 * progress are computed from seconds. The text for an unsaved recording can also come from a
 * replaceable source that outlives a single call, so the test that sets it has to remove it again.
 */
#include "ui/hud/FloatingRecorderTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = FloatingRecorderState::Kind;

// Text and symbol are missing independently: a loading model has text without a symbol, while
// recording has neither.
struct StateTextCase {
    FloatingRecorderState state;
    std::optional<QString> text;
    std::optional<HudStateSymbol> symbol;
};

} // namespace

// Every state and loading phase: its English text (none where no status row
// shows) and its symbol with the colour it is drawn in.
TEST(FloatingRecorderTexts, everyStateHasItsTextAndSymbol) {
    const auto symbol = [](const char16_t* name, HudColorRole color) {
        return std::optional<HudStateSymbol>(HudStateSymbol{QString::fromUtf16(name), color});
    };
    // Only the two optimization phases have words of their own; timedOut, failed and ready read
    // the same as plain loading.
    const StateTextCase cases[] = {
        {{Kind::modelLoading, ModelLoadDiagnosticPhase::loading}, u"Loading model..."_s, std::nullopt},
        {{Kind::modelLoading, ModelLoadDiagnosticPhase::firstOptimization},
         u"Optimizing model for this computer\u2026"_s, std::nullopt},
        {{Kind::modelLoading, ModelLoadDiagnosticPhase::suspectedRepeatedOptimization},
         u"This model is being prepared again\u2026"_s, std::nullopt},
        {{Kind::modelLoading, ModelLoadDiagnosticPhase::timedOut}, u"Loading model..."_s, std::nullopt},
        {{Kind::modelLoading, ModelLoadDiagnosticPhase::failed}, u"Loading model..."_s, std::nullopt},
        {{Kind::modelLoading, ModelLoadDiagnosticPhase::ready}, u"Loading model..."_s, std::nullopt},
        {{Kind::recording}, std::nullopt, std::nullopt},
        {{Kind::transcribing}, std::nullopt, std::nullopt},
        {{Kind::done}, std::nullopt, std::nullopt},
        {{Kind::noSpeech}, u"No speech detected"_s, symbol(u"mic.slash", HudColorRole::warning)},
        {{Kind::pasteFailed}, u"Text copied, paste failed"_s, symbol(u"doc.on.clipboard", HudColorRole::warning)},
        {{Kind::failedAudioSaved}, u"Voice typing failed \u2014 audio saved"_s,
         symbol(u"waveform.badge.exclamationmark", HudColorRole::warning)},
        {{Kind::recordingNotSaved}, u"Recording could not be saved"_s,
         symbol(u"externaldrive.badge.exclamationmark", HudColorRole::error)},
        {{Kind::recordingStartFailed}, u"Could not start recording"_s,
         symbol(u"mic.badge.xmark", HudColorRole::error)},
        {{Kind::appleSpeechFallback}, u"System speech not ready \u2014 transcribing with Parakeet"_s,
         std::nullopt},
        {{Kind::busy}, u"Busy"_s, symbol(u"hourglass", HudColorRole::secondaryText)},
        {{Kind::microphoneRequired}, u"Microphone required"_s, symbol(u"mic.slash", HudColorRole::error)},
        {{Kind::accessibilityRequired}, u"Keyboard access unavailable"_s,
         symbol(u"hand.raised.slash", HudColorRole::warning)},
    };
    for (const StateTextCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state.kind));
        // A state without a loading phase is traced as -1.
        SCOPED_TRACE(c.state.modelLoadPhase ? static_cast<int>(*c.state.modelLoadPhase) : -1);
        EXPECT_EQ(hudStateText(c.state), c.text);
        EXPECT_EQ(hudStateSymbol(c.state), c.symbol);
    }
}

// The library store says whether the library must be reconnected; its text
// replaces the plain one while a source is set.
TEST(FloatingRecorderTexts, recordingNotSavedTakesTheStoresText) {
    setHudRecordingNotSavedTextSource([] { return u"Recording could not be saved \u2014 Reconnect"_s; });
    EXPECT_EQ(hudStateText({Kind::recordingNotSaved}), u"Recording could not be saved \u2014 Reconnect"_s);
    // An empty source brings the plain text back. Without this line, later tests in the same
    // process would read the reconnect text.
    setHudRecordingNotSavedTextSource({});
    EXPECT_EQ(hudStateText({Kind::recordingNotSaved}), u"Recording could not be saved"_s);
}

// Whole seconds as minutes and seconds, minutes not carried into hours; a
// clock set back reads 0:00, not "-1:-5".
TEST(FloatingRecorderTexts, durationTextReadsMinutesAndSeconds) {
    // Seconds are cut, not rounded, so 59.9 reads 0:59 and 9.99 reads 0:09. NaN reads 0:00 like a
    // negative duration.
    const std::pair<double, const char16_t*> cases[] = {
        {0, u"0:00"},         {59.9, u"0:59"},      {60, u"1:00"},
        {3600, u"60:00"},     {3725, u"62:05"},     {-0.4, u"0:00"},
        {-65, u"0:00"},       {std::nan(""), u"0:00"}, {9.99, u"0:09"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(hudDurationText(seconds), QString::fromUtf16(text)) << seconds;
}

// The reference values, the estimate's floor of 0.6 s, a start in the
// future, and the creep past the estimate that never reaches 96.5 %.
TEST(FloatingRecorderTexts, progressFractionFollowsTheEstimate) {
    struct Case {
        double elapsed;
        double estimate;
        double fraction;
    };
    // Half of the estimate gives 0.08 + 0.82 × (1 − 0.5³) = 0.7975, and the full estimate gives
    // 0.9. Past it, 0.065 × over / (over + 4) is added: 6 of 2 is 4 seconds over, so 0.9 + 0.065 ×
    // 4 / 8 = 0.9325. Estimates of 0.2, 0 and -1 all count as 0.6, which makes 0.3 the half-way
    // point and leaves 1 second 0.4 over.
    const Case cases[] = {
        {0, 2, 0.08},      {1, 2, 0.7975},     {2, 2, 0.9},       {6, 2, 0.9325},
        {-3, 2, 0.08},     {0.3, 0.2, 0.7975}, {0.6, 0.2, 0.9},   {0.3, -1, 0.7975},
        {1, 0, 0.9 + 0.065 * 0.4 / 4.4},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(estimatedProgressFraction(c.elapsed, c.estimate), c.fraction, 1e-9)
            << c.elapsed << " of " << c.estimate;
    EXPECT_LT(estimatedProgressFraction(1e9, 2), 0.965);
    EXPECT_GT(estimatedProgressFraction(1e9, 2), 0.9649);
    // Infinity needs an answer of its own, since infinity divided by infinity is NaN; it gets the
    // limit that finite times only approach.
    EXPECT_EQ(estimatedProgressFraction(std::numeric_limits<double>::infinity(), 2), 0.965);
}
