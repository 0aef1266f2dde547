/*
 * Gives GoogleTest the PrintTo overloads it finds by argument-dependent lookup when an expectation
 * on these types fails; they are inline so that several test sources can include them.
 */
#pragma once

#include "meeting/detection/MicProcessEvidence.h"

#include <QStringList>

#include <algorithm>
#include <ostream>

// Readable failure messages for the microphone evidence of these tests.
inline void PrintTo(const AudioProcessRecord& record, std::ostream* os) {
    *os << "{pid " << record.pid << ", "
        << (record.bundleID ? record.bundleID->toStdString() : std::string("no id")) << ", "
        << (record.isRunningInput ? (*record.isRunningInput ? "running input" : "no input") : "input unknown")
        << '}';
}

// Only the available kind reads the snapshot: Chrome alone with enumerated true prints "available
// {com.google.Chrome} enumerated". A kind without a case prints nothing.
inline void PrintTo(const MicProcessEvidence& evidence, std::ostream* os) {
    switch (evidence.kind) {
    case MicProcessEvidence::Kind::available: {
        // The set has no fixed iteration order, so its hosts are copied to a list and sorted to
        // make equal evidence print equal text.
        QStringList hosts(evidence.snapshot.hostsRunningInput.cbegin(), evidence.snapshot.hostsRunningInput.cend());
        std::sort(hosts.begin(), hosts.end());
        *os << "available {" << hosts.join(u", ").toStdString() << "}"
            << (evidence.snapshot.enumerated ? " enumerated" : " not enumerated");
        return;
    }
    case MicProcessEvidence::Kind::notRequested:
        *os << "notRequested";
        return;
    case MicProcessEvidence::Kind::unavailable:
        *os << "unavailable";
        return;
    case MicProcessEvidence::Kind::deviceBusyNoInputProcess:
        *os << "deviceBusyNoInputProcess";
        return;
    }
}
