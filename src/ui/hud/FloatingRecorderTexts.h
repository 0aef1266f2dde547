#pragma once

#include "state/hud/FloatingRecorderControl.h"

#include <QString>

#include <functional>
#include <optional>

// The texts and symbols of the floating recorder's states, shared by its
// content, the window controller's sizing and its screen-reader
// announcements. GUI thread.

// The colour a state's symbol is drawn in.
enum class HudColorRole { warning, error, secondaryText };

struct HudStateSymbol {
    QString name;
    HudColorRole color;
    bool operator==(const HudStateSymbol&) const = default;
};

// The state's user text; none for recording, transcribing and done, which
// show no status row.
std::optional<QString> hudStateText(const FloatingRecorderState& state);
// The symbol of the status row; none for the states drawn without one.
std::optional<HudStateSymbol> hudStateSymbol(const FloatingRecorderState& state);

// Where the text of a recording that could not be saved comes from: the
// library store knows whether the library must be reconnected. Unset (or set
// to an empty function), the plain failure text is shown.
void setHudRecordingNotSavedTextSource(std::function<QString()> source);

// Elapsed recording time as minutes and seconds ("62:05": minutes are not
// carried into hours). A time below zero, from a clock set back, reads
// "0:00"; so does one that is not a number.
QString hudDurationText(double seconds);

// The share of the transcribing capsule the progress fill covers after
// `elapsed` seconds of a transcription estimated at `estimatedDuration`:
// 8 % at the start, easing out to 90 % at the estimate (never taken below
// 0.6 s), then creeping on towards 96.5 % without reaching it.
double estimatedProgressFraction(double elapsed, double estimatedDuration);
