/*
 * Holds the fixed facts about the desktop actions: their text ids, titles, icon names and which of
 * them a launcher offers. One table serves both directions between action and id, while titles and
 * icons come from switches whose fall-through result is that of getLatestTranscript.
 */
#include "platform/instance/DesktopActionIds.h"

#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kStartRecordingTitle{"DesktopActions", "Start Recording",
                                             "Title of the action that starts a recording"};
constexpr LocalizedText kStopRecordingTitle{"DesktopActions", "Stop Recording",
                                            "Title of the action that stops a recording and gives its transcript"};
constexpr LocalizedText kStartMeetingRecordingTitle{"DesktopActions", "Start Meeting Recording",
                                                    "Title of the action that starts a meeting recording"};
constexpr LocalizedText kStopMeetingRecordingTitle{"DesktopActions", "Stop Meeting Recording",
                                                   "Title of the action that stops a meeting recording"};
// Unlike the other titles, the second value here is a key rather than readable text, and a fourth
// value carries the readable title.
constexpr LocalizedText kGetLatestTranscriptTitle{"DesktopActions", "intent_get_latest_transcript",
                                                  "Title of the action that gives the newest finished transcript",
                                                  "Get Latest Transcript"};

// Searched from the front in both directions, so each action and each id may appear only once. The
// size is written out: a sixth entry needs it raised, and too large a size would add an entry with
// an empty id.
constexpr std::array<std::pair<DesktopAction, QStringView>, 5> kIds{{
    {DesktopAction::startRecording, u"start-recording"},
    {DesktopAction::stopRecording, u"stop-recording"},
    {DesktopAction::startMeetingRecording, u"start-meeting-recording"},
    {DesktopAction::stopMeetingRecording, u"stop-meeting-recording"},
    {DesktopAction::getLatestTranscript, u"get-latest-transcript"},
}};

} // namespace

QString desktopActionId(DesktopAction action) {
    for (const auto& [known, id] : kIds) {
        if (known == action)
            return id.toString();
    }
    // Reached only by an action that has no entry in the table.
    return {};
}

// The comparison is exact and case sensitive: "stop-recording" gives stopRecording, while
// "Stop-Recording" or an empty id gives nullopt.
std::optional<DesktopAction> desktopActionFromId(QStringView id) {
    for (const auto& [action, known] : kIds) {
        if (known == id)
            return action;
    }
    return std::nullopt;
}

const std::vector<DesktopAction>& launcherActions() {
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the reference. getLatestTranscript is left out although it has an id and a title.
    static const std::vector<DesktopAction> kActions{DesktopAction::startRecording, DesktopAction::stopRecording,
                                                     DesktopAction::startMeetingRecording,
                                                     DesktopAction::stopMeetingRecording};
    return kActions;
}

const LocalizedText& desktopActionTitle(DesktopAction action) {
    // There is no default label, so a compiler that checks switches over enums can point out a new
    // action without a case; until it gets one, it would carry the latest transcript's title.
    switch (action) {
    case DesktopAction::startRecording:
        return kStartRecordingTitle;
    case DesktopAction::stopRecording:
        return kStopRecordingTitle;
    case DesktopAction::startMeetingRecording:
        return kStartMeetingRecordingTitle;
    case DesktopAction::stopMeetingRecording:
        return kStopMeetingRecordingTitle;
    case DesktopAction::getLatestTranscript:
        break;
    }
    return kGetLatestTranscriptTitle;
}

// The results are names from the freedesktop icon naming scheme, not files, so the icon theme
// decides what is drawn. Both kinds of recording share one start icon and one stop icon.
QString desktopActionIcon(DesktopAction action) {
    switch (action) {
    case DesktopAction::startRecording:
    case DesktopAction::startMeetingRecording:
        return u"media-record"_s;
    case DesktopAction::stopRecording:
    case DesktopAction::stopMeetingRecording:
        return u"media-playback-stop"_s;
    case DesktopAction::getLatestTranscript:
        break;
    }
    return u"edit-paste"_s;
}
