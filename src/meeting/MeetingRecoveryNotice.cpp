/*
 * Holds the notice back until both a recovery has been marked and start-up has finished. The two
 * marks may arrive in either order: each sets its own flag and the later one triggers the display.
 * `shownThisLaunch` then latches, so further marks show nothing.
 */
#include "meeting/MeetingRecoveryNotice.h"

#include "core/Clock.h"
#include "platform/testhost/TestHost.h"

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

void MeetingRecoveryNotice::markPending() {
    pending = true;
    if (startupDone)
        showIfDue();
}

void MeetingRecoveryNotice::markStartupDone() {
    startupDone = true;
    if (pending)
        showIfDue();
}

void MeetingRecoveryNotice::showIfDue() {
    if (shownThisLaunch)
        return;
    // Both flags change before `present` runs, so a mark made from inside it returns at the latch.
    // The latch is set even when `present` is empty.
    pending = false;
    shownThisLaunch = true;
    if (present)
        present(text());
}

QString MeetingRecoveryNotice::text() {
    //: Toast after startup recovery restored an interrupted meeting
    return QCoreApplication::translate("MeetingRecoveryNotice", "Recovered Meeting Recording");
}

MeetingRecoveryNotice::Present recoveredMeetingToastPresent(RecoveredMeetingToast toast) {
    // Only the action holds the handles, so nothing fires once it is gone.
    auto pending = std::make_shared<std::vector<std::unique_ptr<TimerSource::Timer>>>();
    return [toast = std::move(toast), pending](const QString& text) {
        if (toast.hostedByTestRunner) {
            logSkippedUnderTestHost(u"recovered-meeting toast");
            return;
        }
        if (!toast.timers)
            return;
        // The callback copies `toast` and `text` but not `pending`, which would otherwise own
        // itself through its timer.
        pending->push_back(toast.timers->singleShot(1500ms, nullptr, [toast, text] {
            if (toast.showToast)
                toast.showToast(text, 4.0);
            if (toast.announce)
                toast.announce(text);
        }));
    };
}
