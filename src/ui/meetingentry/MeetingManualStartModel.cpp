/*
 * Turns the entry context's state into two flags a view can bind to, and passes a click on to the
 * shared manual start. Both flags stay false until `attach`, which settles availability once and
 * then lets each change of the context recompute whether a start is possible. The click tests both
 * flags itself, so a view that failed to disable its button still starts nothing.
 */
#include "ui/meetingentry/MeetingManualStartModel.h"

#include "core/Log.h"
#include "ui/meetingentry/MeetingEntryContext.h"
#include "ui/meetingentry/MeetingEntryStart.h"
#include "ui/meetingentry/MeetingEntryTexts.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kMeetingManualStartTag = u"MeetingManualStart"_s;

QString yesNo(bool value) {
    return value ? u"true"_s : u"false"_s;
}

} // namespace

MeetingManualStartModel::MeetingManualStartModel(MeetingEntryContext& context, QObject* parent)
    : QObject(parent), m_context(context) {}

QString MeetingManualStartModel::text() {
    return MeetingEntryTexts::kStartMeetingRecording.text();
}

void MeetingManualStartModel::attach() {
    if (m_isAttached)
        return;
    // Set before the support check, so the first call also settles the matter on an unsupported
    // system.
    m_isAttached = true;
    if (!m_context.systemSupportsMeetingRecording())
        return;
    m_isAvailable = true;
    Q_EMIT isAvailableChanged();
    // The model is the connection's context: the context never calls into a
    // model that is gone.
    connect(&m_context, &MeetingEntryContext::changed, this, &MeetingManualStartModel::refresh);
    // The connection reports only later changes; this call takes in the state as it stands now.
    refresh();
}

void MeetingManualStartModel::refresh() {
    const bool canStart = MeetingEntryVisibility::canStartManually(m_context.inputs());
    if (canStart == m_canStart)
        return;
    m_canStart = canStart;
    Q_EMIT canStartChanged();
}

void MeetingManualStartModel::start() {
    if (!m_isAvailable || !m_canStart) {
        logLine(kMeetingManualStartTag, u"click ignored: a meeting recording cannot start now (available="_s +
                                            yesNo(m_isAvailable) + u" canStart="_s + yesNo(m_canStart) + u")"_s);
        return;
    }
    logLine(kMeetingManualStartTag, u"starting a meeting recording by hand"_s);
    MeetingEntryStart::startManualMeeting(m_context);
}
