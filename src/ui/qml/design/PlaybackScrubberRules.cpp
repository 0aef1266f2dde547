/*
 * Keeps the slider's outputs in step with the position, duration and step. A setter goes through
 * setInput, which stores the value and calls update; that works out every output from one
 * VoiceOverScrubber and signals those that differ. seekTarget builds the same rules from the
 * current inputs when it is asked.
 */
#include "ui/qml/design/PlaybackScrubberRules.h"

#include "ui/design/AccessibilityLabels.h"

#include <utility>

namespace {
VoiceOverScrubber rulesFor(double currentTime, double duration, double step) {
    VoiceOverScrubber rules;
    rules.currentTime = currentTime;
    rules.duration = duration;
    rules.step = step;
    return rules;
}

template <typename T>
void assign(PlaybackScrubberRules* owner, T& field, T value, void (PlaybackScrubberRules::*changed)()) {
    if (field == value)
        return;
    // Stored before the signal, so a binding that reads the getter in answer gets the new value.
    field = std::move(value);
    Q_EMIT(owner->*changed)();
}
} // namespace

PlaybackScrubberRules::PlaybackScrubberRules(QObject* parent) : QObject(parent) {
    // Brings the outputs in line with the default inputs, so they can be read before any setter is
    // called.
    update();
}

void PlaybackScrubberRules::setCurrentTime(double seconds) {
    setInput(m_currentTime, seconds);
}

void PlaybackScrubberRules::setDuration(double seconds) {
    setInput(m_duration, seconds);
}

void PlaybackScrubberRules::setStep(double seconds) {
    setInput(m_step, seconds);
}

void PlaybackScrubberRules::setInput(double& input, double seconds) {
    if (seconds == input)
        return;
    input = seconds;
    // The input is a reference to one of the three input fields, which share this signal. It goes
    // out before update, so a handler of it still reads the previous outputs.
    Q_EMIT inputsChanged();
    update();
}

double PlaybackScrubberRules::seekTarget(double value) const {
    return rulesFor(m_currentTime, m_duration, m_step).seekTarget(value);
}

void PlaybackScrubberRules::update() {
    const VoiceOverScrubber rules = rulesFor(m_currentTime, m_duration, m_step);
    // The outputs change one after another: during upperBoundChanged the fields assigned further
    // down still hold their earlier values.
    assign(this, m_upperBound, rules.upperBound(), &PlaybackScrubberRules::upperBoundChanged);
    assign(this, m_effectiveStep, rules.effectiveStep(), &PlaybackScrubberRules::effectiveStepChanged);
    assign(this, m_displayedValue, rules.displayedValue(), &PlaybackScrubberRules::displayedValueChanged);
    assign(this, m_enabled, rules.isEnabled(), &PlaybackScrubberRules::enabledChanged);
    assign(this, m_accessibilityLabel, rules.accessibilityLabel(), &PlaybackScrubberRules::accessibilityLabelChanged);
    assign(this, m_accessibilityValue, rules.accessibilityValue(), &PlaybackScrubberRules::accessibilityValueChanged);
}
