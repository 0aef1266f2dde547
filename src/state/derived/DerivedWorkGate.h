#pragma once

#include "library/status/MessageTranscriptionStatus.h"

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

class Message;

// The check that automatic titles, transcript polish and translation make
// before they work on a note's text: only a transcript that was really
// committed may be titled, rewritten or translated. Pure; the state prints
// the line and asks the dispatch slice whether a retry was abandoned.

// Kind words of the derived work, as the gate's lines spell them.
inline constexpr QStringView kDerivedWorkAutoTitle = u"auto_title";
inline constexpr QStringView kDerivedWorkPolish = u"llm_polish";
inline constexpr QStringView kDerivedWorkTranslation = u"translation";

// What the gate reads of a note.
struct DerivedWorkGateInput {
    QUuid noteID;
    MessageTranscriptionStatus resolvedStatus = MessageTranscriptionStatus::normal;
    bool isShowingStatusPlaceholder = false;
    bool isReTranscriptionAbandoned = false;
};

struct DerivedWorkGateDecision {
    bool hasCommittedTranscript = false;
    // The whole "[DerivedWork] …" line to print when the gate refuses; none
    // when it lets the work through.
    std::optional<QString> logLine;
};

DerivedWorkGateDecision derivedWorkGate(const DerivedWorkGateInput& input, QStringView kind);
// The same over the note's resolved status and placeholder; whether a retry
// of the note was abandoned is the dispatch slice's to tell.
DerivedWorkGateDecision hasCommittedTranscript(const Message& note, QStringView kind, bool isReTranscriptionAbandoned);
