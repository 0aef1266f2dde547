#pragma once

#include "audio/IdleSystemSleepHold.h"
#include "audio/power/AwakeTime.h"
#include "platform/power/SleepInhibitor.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <utility>

// Keeps the machine from idle-sleeping while work the user waits for runs,
// for any number of sources, as one system hold. After four hours of awake
// time it lets go even if sources still ask, and is taken again only once
// every source has cleared. Its log is terse: a brief hold that starts soon
// after the previous one is not logged. One per process, owned by the
// composition root; GUI thread only.
class InhibitorIdleSystemSleepHold final : public IdleSystemSleepHold {
public:
    static constexpr double kCapSeconds = 14'400;
    static constexpr double kQuietLogSeconds = 60;
    static QString reason() { return QStringLiteral("Murmurscribe is transcribing"); }

    InhibitorIdleSystemSleepHold(SleepInhibitor& inhibitor, AwakeClock awake);
    ~InhibitorIdleSystemSleepHold() override;
    InhibitorIdleSystemSleepHold(const InhibitorIdleSystemSleepHold&) = delete;
    InhibitorIdleSystemSleepHold& operator=(const InhibitorIdleSystemSleepHold&) = delete;

    // Adds or removes the key (source, owner); two owners of one source hold
    // independently. Asking twice, or releasing what is not held, does nothing.
    void setActive(bool active, Source source, const void* owner) override;

    bool isHeld() const { return m_activity != nullptr; }
    int capCount() const { return m_capCount; }

private:
    using Key = std::pair<Source, const void*>;

    void scheduleCapCheck(double delay);
    void release(std::optional<QString> message);
    void capCheck();

    SleepInhibitor& m_inhibitor;
    AwakeClock m_awake;
    // Scheduled cap checks die with it.
    QObject m_context;
    std::unique_ptr<SleepInhibitor::Hold> m_activity;
    std::optional<double> m_heldSince;
    CancelAction m_cancelCapCheck;
    std::optional<double> m_releasedAt;
    bool m_takeWasLogged = false;
    std::set<Key> m_activeKeys;
    bool m_isCapped = false;
    int m_capCount = 0;
};

// "transcription", "import", "meeting-stop", "speaker-detection".
QString idleSleepSourceRawText(IdleSystemSleepHold::Source source);
std::optional<IdleSystemSleepHold::Source> idleSleepSourceFromRaw(QStringView raw);
inline constexpr IdleSystemSleepHold::Source kAllIdleSleepSources[] = {
    IdleSystemSleepHold::Source::transcriptionGate, IdleSystemSleepHold::Source::imports,
    IdleSystemSleepHold::Source::meetingStop, IdleSystemSleepHold::Source::speakerDetection};
