/*
 * Keeps the capsule's visibility in step with the context and turns a click into a meeting start.
 * attach reads the state once and then follows the context's signal; start does not rely on the
 * visibility but asks detection again.
 */
#include "ui/meetingentry/MeetingEntryModel.h"

#include "core/Log.h"
#include "ui/meetingentry/MeetingEntryContext.h"
#include "ui/meetingentry/MeetingEntryTexts.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kMeetingEntryTag = u"MeetingEntry"_s;

} // namespace

MeetingEntryModel::MeetingEntryModel(MeetingEntryContext& context, QObject* parent)
    : QObject(parent), m_context(context) {}

QString MeetingEntryModel::text() {
    return MeetingEntryTexts::kStartMeetingRecording.text();
}

void MeetingEntryModel::attach() {
    if (m_isAttached)
        return;
    // Set before the support check, so that an unsupported system is logged once and later calls
    // return above.
    m_isAttached = true;
    if (!m_context.systemSupportsMeetingRecording()) {
        logLine(kMeetingEntryTag, u"main-window entry off: meeting recording needs macOS 14.4"_s);
        return;
    }
    m_isFollowing = true;
    // The model is the connection's context: the context never calls into a
    // model that is gone.
    connect(&m_context, &MeetingEntryContext::changed, this, &MeetingEntryModel::refresh);
    // The signal only reports what happens from now on, so the present state has to be read here.
    refresh();
}

void MeetingEntryModel::refresh() {
    const bool visible = MeetingEntryVisibility::showsEntry(m_context.inputs());
    // The context may signal without a change; the view is told only when the result flips.
    if (visible == m_isVisible)
        return;
    m_isVisible = visible;
    Q_EMIT isVisibleChanged();
}

void MeetingEntryModel::start() {
    // Read at the click, as the meeting may have ended since the last refresh. Without following,
    // the idle state leads to the ignored branch below.
    const MeetingDetectionState state = m_isFollowing ? m_context.detectionState() : MeetingDetectionState::idle();
    if (!state.isKnownMeetingActive()) {
        logLine(kMeetingEntryTag, u"click ignored: no known meeting app detected any more (state="_s + rawText(state) +
                                      u")"_s);
        return;
    }
    logLine(kMeetingEntryTag,
            u"start from main window app="_s + meetingAppDisplayName(state.app, MeetingAppDetectionState{}));
    m_context.hidePrompt();
    m_context.startMeeting({.app = state.app});
}
