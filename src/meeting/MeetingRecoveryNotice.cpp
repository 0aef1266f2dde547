#include "meeting/MeetingRecoveryNotice.h"

#include <QCoreApplication>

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
    pending = false;
    shownThisLaunch = true;
    if (present)
        present(text());
}

QString MeetingRecoveryNotice::text() {
    //: Toast after startup recovery restored an interrupted meeting
    return QCoreApplication::translate("MeetingRecoveryNotice", "Recovered Meeting Recording");
}
