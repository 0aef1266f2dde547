#include "meeting/detection/MeetingTitleRules.h"

#include "core/Log.h"
#include "meeting/detection/KnownCommunicationApps.h"

#include <QChar>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The tables hold normalized text, as the titles they are compared with.

// Phrases of a Teams window after the call.
constexpr QStringView kTeamsEndedPhrases[] = {
    u"meeting ended",
    u"call ended",
    u"you left the meeting",
    u"you've left the meeting",
    u"reuniao encerrada",
    u"chamada encerrada",
    u"voce saiu da reuniao",
    u"besprechung beendet",
    u"anruf beendet",
    u"sie haben die besprechung verlassen",
    u"会议已结束",
    u"會議已結束",
    u"通话已结束",
    u"通話已結束",
    u"已离开会议",
    u"已離開會議",
};

// Teams' own views, whose titles name calls and meetings without one running.
constexpr QStringView kTeamsViewNames[] = {
    u"microsoft teams",
    u"microsoft teams (work or school)",
    u"teams",
    u"chat",
    u"chats",
    u"calls",
    u"calendar",
    u"meetings",
    u"activity",
    u"files",
    u"apps",
    u"help",
    u"communities",
    u"chamadas",
    u"conversas",
    u"calendario",
    u"atividade",
    u"arquivos",
    u"ficheiros",
    u"anrufe",
    u"kalender",
    u"besprechungen",
    u"aktivitat",
    u"dateien",
    u"通话",
    u"通話",
    u"聊天",
    u"日历",
    u"日曆",
    u"行事历",
    u"行事曆",
    u"活动",
    u"活動",
    u"文件",
    u"会议",
    u"會議",
};

// Phrases of a Teams window during a call.
constexpr QStringView kTeamsCallPhrases[] = {
    u"call with",
    u"meeting",
    u"call in progress",
    u"on a call",
    u"incoming call",
    u"reuniao",
    u"chamada",
    u"em uma chamada",
    u"chamada em andamento",
    u"chamada recebida",
    u"besprechung",
    u"anruf",
    u"in einem anruf",
    u"anruf lauft",
    u"eingehender anruf",
    u"会议",
    u"會議",
    u"通话",
    u"通話",
    u"来电",
    u"來電",
    u"呼叫",
};

template <typename Table>
bool containsAnyOf(const QString& text, const Table& phrases) {
    return std::ranges::any_of(phrases, [&](QStringView phrase) { return text.contains(phrase); });
}

template <typename Table>
bool equalsAnyOf(const QString& text, const Table& names) {
    return std::ranges::any_of(names, [&](QStringView name) { return text == name; });
}

// White space without the line breaks: tabs and space separators.
bool isBlank(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString withoutBlanksAtEnds(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

bool isTeamsMeetingTitle(const QString& normalized) {
    if (normalized.isEmpty())
        return false;
    if (containsAnyOf(normalized, kTeamsEndedPhrases))
        return false;
    if (equalsAnyOf(normalized, kTeamsViewNames) ||
        equalsAnyOf(MeetingTitleRules::firstTitleSegment(normalized), kTeamsViewNames))
        return false;
    return containsAnyOf(normalized, kTeamsCallPhrases);
}

// Unicode properties so that \s and \S know every space, as the folded
// titles may hold any. One set per thread, since matching may run on any.
struct GoogleMeetPatterns {
    static QRegularExpression pattern(const QString& text) {
        return QRegularExpression(text, QRegularExpression::UseUnicodePropertiesOption);
    }
    QRegularExpression meetingCode = pattern(u"[a-z]{3}-[a-z]{4}-[a-z]{3}"_s);
    QRegularExpression meetFirst = pattern(u"^meet\\s*[-–—]\\s*\\S"_s);
    QRegularExpression googleMeetLast = pattern(u"[-–—]\\s*google meet$"_s);
    QRegularExpression googleMeetBetweenDashes = pattern(u"[-–—]\\s*google meet\\s*[-–—]"_s);
};

bool isGoogleMeetTitle(const QString& normalized) {
    thread_local const GoogleMeetPatterns patterns;
    if (normalized.contains(patterns.meetingCode) && normalized.contains(u"meet"_s))
        return true;
    return normalized.contains(patterns.meetFirst) || normalized.contains(patterns.googleMeetLast) ||
           normalized.contains(patterns.googleMeetBetweenDashes);
}

} // namespace

QString rawText(TeamsMeetingWindowEvidence evidence) {
    switch (evidence) {
    case TeamsMeetingWindowEvidence::activeMeeting:
        return u"activeMeeting"_s;
    case TeamsMeetingWindowEvidence::endedMeeting:
        return u"endedMeeting"_s;
    case TeamsMeetingWindowEvidence::inconclusive:
        return u"inconclusive"_s;
    }
    return {};
}

QString MeetingTitleRules::normalizedTitle(const QString& title) {
    return KnownCommunicationApps::normalizedName(title);
}

QString MeetingTitleRules::firstTitleSegment(const QString& title) {
    qsizetype end = title.size();
    for (qsizetype i = 0; i < title.size(); ++i) {
        const QChar c = title[i];
        if (c == u'|' || c == u'–' || c == u'—' || c == u'-') {
            end = i;
            break;
        }
    }
    return withoutBlanksAtEnds(QStringView(title).first(end));
}

bool MeetingTitleRules::titleIndicatesMeeting(const QString& title, MeetingApp app) {
    switch (app) {
    case MeetingApp::teams:
        return isTeamsMeetingTitle(normalizedTitle(title));
    case MeetingApp::googleMeet:
        return isGoogleMeetTitle(normalizedTitle(title));
    case MeetingApp::zoom:
    case MeetingApp::other:
        return false;
    }
    return false;
}

TeamsMeetingWindowEvidence MeetingTitleRules::teamsWindowEvidence(const QStringList& titles) {
    if (titles.isEmpty())
        return TeamsMeetingWindowEvidence::inconclusive;
    QStringList normalized;
    normalized.reserve(titles.size());
    for (const QString& title : titles)
        normalized.append(normalizedTitle(title));
    if (std::ranges::any_of(normalized, isTeamsMeetingTitle))
        return TeamsMeetingWindowEvidence::activeMeeting;
    if (std::ranges::any_of(normalized, [](const QString& title) { return containsAnyOf(title, kTeamsEndedPhrases); }))
        return TeamsMeetingWindowEvidence::endedMeeting;
    return TeamsMeetingWindowEvidence::inconclusive;
}

QStringList MeetingTitleRules::teamsWindowTitles(const std::vector<MeetingEvidenceSnapshot::Window>& windows) {
    QStringList titles;
    for (const MeetingEvidenceSnapshot::Window& window : windows) {
        if (window.ownerName.toLower().contains(u"teams"_s))
            titles.append(window.title);
    }
    return titles;
}

TeamsMeetingWindowEvidence
MeetingTitleRules::teamsMeetingEvidence(const std::vector<MeetingEvidenceSnapshot::Window>& windows) {
    const TeamsMeetingWindowEvidence evidence = teamsWindowEvidence(teamsWindowTitles(windows));
    if (evidence == TeamsMeetingWindowEvidence::activeMeeting)
        logLine(u"MeetingDetector", u"✓ Teams meeting detected via window title");
    return evidence;
}

QStringList MeetingTitleRules::windowTitles(const std::vector<MeetingEvidenceSnapshot::Window>& windows,
                                            const QString& ownerName) {
    QStringList titles;
    for (const MeetingEvidenceSnapshot::Window& window : windows) {
        if (window.ownerName == ownerName)
            titles.append(window.title);
    }
    return titles;
}

std::optional<QString> MeetingTitleRules::titleWithoutAppSuffix(const QString& title, const QString& appName) {
    QString stripped = title;
    for (const QString& suffix : {u" - "_s + appName, u" | "_s + appName, u" — "_s + appName}) {
        if (title.endsWith(suffix)) {
            stripped.chop(suffix.size());
            break;
        }
    }
    stripped = stripped.trimmed();
    if (stripped.isEmpty() || stripped == title)
        return std::nullopt;
    return stripped;
}
