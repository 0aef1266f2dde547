#pragma once

#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What the capability probes of this launch saw of each locale's assets, and
// the runs that went ahead although the status said otherwise. It tells a
// transient loss (installed, then "supported" for a while) from a real one
// and explains both in support reports. Locale identifiers, states and times
// only: never audio or text. A plain value, owned by the app-wide state.
struct AppleSpeechAssetStateHistory {
    struct Transition {
        // Seconds since 1970.
        double at = 0;
        QString locale;
        // Absent for the first observation of the locale.
        std::optional<AppleSpeechAssetState> from;
        AppleSpeechAssetState to = AppleSpeechAssetState::unknown;
        bool operator==(const Transition&) const = default;
    };

    static constexpr qsizetype kMaxChainLength = 12;
    static constexpr qsizetype kMaxTransitions = 20;
    static constexpr qsizetype kMaxBypassEvents = 10;

    QSet<QString> everInstalledLocales;
    QHash<QString, AppleSpeechAssetState> lastKnownState;
    // The distinct successive states of each locale, oldest first.
    QHash<QString, QList<AppleSpeechAssetState>> chains;
    QList<Transition> transitions;
    // "at=<time> <text>", oldest first.
    QStringList bypassEvents;

    bool operator==(const AppleSpeechAssetStateHistory&) const = default;

    // Records the snapshot's asset state for its resolved locale; none when
    // it has no locale, its state is unknown, or the state did not change.
    std::optional<Transition> record(const AppleSpeechCapabilitySnapshot& snapshot, double nowSeconds);
    void recordBypass(const QString& text, double nowSeconds);
};

// The history section of the diagnostics report, heading first.
QStringList historyReportLines(const QHash<QString, QList<AppleSpeechAssetState>>& chains,
                               const QList<AppleSpeechAssetStateHistory::Transition>& transitions,
                               const QStringList& bypassEvents);

// "2026-12-18T00:15:00Z": whole seconds, UTC.
QString appleSpeechHistoryTimestamp(double secondsSince1970);
