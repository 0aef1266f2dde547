#pragma once

#include "speakers/SpeakerLabelCapability.h"

#include <QString>

#include <optional>

class DetailedTranscriptionViewModel;

// The detail page's speaker view and identification as its toolbar and
// menu reach them. GUI thread.
class DetailSpeakers {
public:
    virtual ~DetailSpeakers() = default;

    // The page that owns this part, once it is made; it outlives the part.
    virtual void attachPage(DetailedTranscriptionViewModel&) {}
    // Whether identification can be started from the page; a page may
    // identify speakers before it can show them.
    virtual bool canIdentifySpeakers() const { return hasSpeakerView(); }

    // Whether the page can show a speaker view at all; without one the
    // speaker entries show disabled.
    virtual bool hasSpeakerView() const = 0;
    // What the speaker action can do for the note now, with the page's
    // speaker view shown or not.
    virtual SpeakerLabelCapabilityState capabilityState(bool showSpeakerView) const = 0;
    // Starts identification; `expectedSpeakers` none is automatic. A re-run
    // may ask first and stop when the user cancels.
    virtual void startSpeakerIdentification(std::optional<int> expectedSpeakers, bool isRerun) = 0;
    // Switches between the speaker view and the plain transcript.
    virtual void toggleSpeakerView() = 0;
    // The explanation the speaker button's popover shows.
    virtual QString capabilityPopoverText() const = 0;
    // The identification's progress text while it runs, else empty.
    virtual QString progressText() const = 0;
};

// Where the page has no speaker view yet.
class NullDetailSpeakers final : public DetailSpeakers {
public:
    bool hasSpeakerView() const override { return false; }
    SpeakerLabelCapabilityState capabilityState(bool) const override { return SpeakerLabelCapabilityState::ready(); }
    void startSpeakerIdentification(std::optional<int>, bool) override {}
    void toggleSpeakerView() override {}
    QString capabilityPopoverText() const override { return {}; }
    QString progressText() const override { return {}; }
};
