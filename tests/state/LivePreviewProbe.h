#pragma once

// The state's shared dictation preview replaced by one whose summaries and
// lines a test reads, so that it sees how each run ended; the current run's
// controller drives its rounds, rows and tails.
#include "state/VirevidState.h"

#include "StateHarness.h"
#include "state/voicetyping/VoiceTypingState.h"
#include "voicetyping/VoiceTypingLivePreview.h"
#include "voicetyping/VoiceTypingLivePreviewEngine.h"

#include <QStringList>
#include <QUuid>

#include <memory>
#include <vector>

// The state keeps the preview, which may end a run after the probe is gone
// (the state's own teardown stops a recording): what it reports goes to
// records that the preview shares.
class LivePreviewProbe {
public:
    struct Seen {
        QStringList lines;
        std::vector<VoiceTypingLivePreview::Summary> summaries;
    };

    LivePreviewProbe(StateHarness& harness, VirevidState& state)
        : preview(std::make_shared<VoiceTypingLivePreview>(
              VoiceTypingLivePreview::Services{harness.clock, harness.clock},
              VoiceTypingLivePreview::Configuration{},
              [seen = m_seen](const QString& line) { seen->lines.append(line); })),
          lines(m_seen->lines), summaries(m_seen->summaries) {
        preview->setOnSummary(
            [seen = m_seen](const VoiceTypingLivePreview::Summary& summary) { seen->summaries.push_back(summary); });
        state.voiceTyping().voiceTypingLivePreview = preview;
    }

    // A run of the session's without a loop, as if its recording had
    // started one; its engine is always ready and never answers.
    void startRun(const QUuid& session) {
        auto engine = std::make_shared<VoiceTypingLivePreviewEngine>(
            [] { return MeetingPreviewAvailability::ready(); },
            [](std::vector<float>, std::stop_token) -> QCoro::Task<MeetingPreviewCallOutcome> {
                return skipAlways();
            });
        preview->start(session, std::move(engine), [] { return true; }, false);
    }

    // The current run's controller, or none.
    MeetingLivePreviewController* controller() const { return preview->controller(); }

    // The end reasons of the session's runs, oldest first.
    QStringList endReasons(const QUuid& session) const {
        QStringList reasons;
        for (const VoiceTypingLivePreview::Summary& summary : summaries) {
            if (summary.sessionID == session)
                reasons.append(summary.endReason);
        }
        return reasons;
    }

private:
    std::shared_ptr<Seen> m_seen = std::make_shared<Seen>();

public:
    std::shared_ptr<VoiceTypingLivePreview> preview;
    QStringList& lines;
    std::vector<VoiceTypingLivePreview::Summary>& summaries;

private:
    static QCoro::Task<MeetingPreviewCallOutcome> skipAlways() {
        co_return MeetingPreviewCallOutcome::skipped(QStringLiteral("probe"));
    }
};
