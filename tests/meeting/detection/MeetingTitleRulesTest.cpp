// What window titles say about Teams and Google Meet calls, read folded and
// full-width as well, the Teams evidence of a window list, and the title
// suffix and segment helpers.
#include "meeting/detection/MeetingTitleRules.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Window = MeetingEvidenceSnapshot::Window;

struct TitleCase {
    QString title;
    bool meeting;
};

void expectRule(MeetingApp app, std::initializer_list<TitleCase> cases) {
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(MeetingTitleRules::titleIndicatesMeeting(c.title, app), c.meeting);
    }
}

TEST(MeetingTitleRules, teamsTitleIsAMeetingOnlyForACallPhraseOutsideViewsAndEndings) {
    expectRule(MeetingApp::teams, {
        {u"Chat | Microsoft Teams"_s, false},
        {u"Call with Ana | Microsoft Teams"_s, true},
        {u"Meeting ended"_s, false},
        {u"Reunião encerrada"_s, false},
        {u"Besprechung"_s, true},
        {u"   Call with Ana  "_s, true},
        {u"\nCall with Ana\t\n"_s, true},
        {u""_s, false},
        {u" \n "_s, false},
        // A view's name holds a call phrase but is no call.
        {u"Meetings | Microsoft Teams"_s, false},
        {u"Calendar – Microsoft Teams"_s, false},
        {u"Microsoft Teams (work or school)"_s, false},
        {u"MICROSOFT TEAMS"_s, false},
        {u"Calls"_s, false},
        // The first segment is a view only when it equals one.
        {u"Meetings today | Microsoft Teams"_s, true},
        {u"Weekly meeting | Microsoft Teams"_s, true},
        {u"Call ended | Call with Ana"_s, false},
        {u"You've left the meeting"_s, false},
        {u"Incoming call - Bob"_s, true},
        {u"Anruf läuft"_s, true},
        {u"Aktivität | Microsoft Teams"_s, false},
        {u"Sie haben die Besprechung verlassen"_s, false},
        {u"Chamada em andamento"_s, true},
        {u"Você saiu da reunião"_s, false},
        {u"会议已结束"_s, false},
        {u"會議 | Microsoft Teams"_s, false},
        {u"与 Ana 的通话"_s, true},
        {u"來電 - Ana"_s, true},
        {u"Files | Microsoft Teams"_s, false},
        {u"Microsoft Teams"_s, false},
        {u"Planning notes"_s, false},
    });
}

TEST(MeetingTitleRules, teamsTitleRulesReadFullWidthAndComposedForms) {
    expectRule(MeetingApp::teams, {
        {u"Ｃａｌｌ ｗｉｔｈ Ａｎａ ｜ Ｍｉｃｒｏｓｏｆｔ Ｔｅａｍｓ"_s, true},
        {u"Ｍｅｅｔｉｎｇ ｅｎｄｅｄ"_s, false},
        {u"Ｃｈａｔ ｜ Ｍｉｃｒｏｓｏｆｔ Ｔｅａｍｓ"_s, false},
        // "ã" as "a" and a combining tilde.
        {u"Reuna\u0303o encerrada"_s, false},
        {u"Reuni\u00e3o semanal"_s, true},
    });
}

TEST(MeetingTitleRules, googleMeetTitleNeedsACodeWithMeetOrMeetBesideADash) {
    expectRule(MeetingApp::googleMeet, {
        {u"Meet - abc-defg-hij - Google Chrome"_s, true},
        {u"abc-defg-hij"_s, false},
        {u"Project sync - Google Meet"_s, true},
        {u"Project sync - Google Meet - Arc"_s, true},
        {u"Google Meet"_s, false},
        {u"Meet"_s, false},
        {u"Project sync – Google Meet"_s, true},
        {u"Project sync —Google Meet— Firefox"_s, true},
        {u"Meet – Weekly sync"_s, true},
        {u"meet-abc"_s, true},
        {u"Meet - "_s, false},
        {u"Meeting notes - abc-defg-hij"_s, true},
        {u"abc-defg-hij - Google Chrome"_s, false},
        {u"Google Meet - Firefox"_s, false},
        {u"Meet the team - Google Chrome"_s, false},
        {u"Project sync - Google Meet  "_s, true},
        {u"ab-defg-hij meet"_s, false},
        {u"Ｍｅｅｔ － ａｂｃ－ｄｅｆｇ－ｈｉｊ"_s, true},
        {u"Ｐｒｏｊｅｃｔ － Ｇｏｏｇｌｅ Ｍｅｅｔ"_s, true},
        {u"Réunion - Google Meet"_s, true},
    });
}

TEST(MeetingTitleRules, zoomAndOtherTitlesAreNeverMeetings) {
    for (const MeetingApp app : {MeetingApp::zoom, MeetingApp::other}) {
        expectRule(app, {
            {u"Zoom Meeting"_s, false},
            {u"Call with Ana | Microsoft Teams"_s, false},
            {u"Meet - abc-defg-hij - Google Chrome"_s, false},
        });
    }
}

TEST(MeetingTitleRules, firstSegmentEndsAtTheFirstBarOrDashAndKeepsLineBreaks) {
    struct Case {
        QString title;
        QString segment;
    };
    const Case cases[] = {
        {u"Chat | Microsoft Teams"_s, u"Chat"_s},
        {u"  Calendar – Teams"_s, u"Calendar"_s},
        {u"Files—Teams"_s, u"Files"_s},
        {u"Co-op | Teams"_s, u"Co"_s},
        {u"\tNo separator  "_s, u"No separator"_s},
        {u"Line\n | Teams"_s, u"Line\n"_s},
        {u"- leading"_s, u""_s},
        {u""_s, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(MeetingTitleRules::firstTitleSegment(c.title), c.segment);
    }
}

TEST(MeetingTitleRules, teamsEvidencePrefersAnActiveTitleThenAnEndedOne) {
    struct Case {
        const char* name;
        QStringList titles;
        TeamsMeetingWindowEvidence evidence;
    };
    const Case cases[] = {
        {"no titles", {}, TeamsMeetingWindowEvidence::inconclusive},
        {"only an ended title", {u"Meeting ended"_s}, TeamsMeetingWindowEvidence::endedMeeting},
        {"only a view", {u"Calendar | Microsoft Teams"_s}, TeamsMeetingWindowEvidence::inconclusive},
        {"an active title wins",
         {u"Meeting ended"_s, u"Call with Ana"_s},
         TeamsMeetingWindowEvidence::activeMeeting},
        {"a view beside an ended title",
         {u"Chat | Microsoft Teams"_s, u"Call ended"_s},
         TeamsMeetingWindowEvidence::endedMeeting},
        {"an ended title read folded", {u"ＣＡＬＬ ＥＮＤＥＤ"_s}, TeamsMeetingWindowEvidence::endedMeeting},
        {"an ended title under a view's name",
         {u"Meeting ended | Microsoft Teams"_s},
         TeamsMeetingWindowEvidence::endedMeeting},
        {"empty titles", {u""_s, u"  "_s}, TeamsMeetingWindowEvidence::inconclusive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeetingTitleRules::teamsWindowEvidence(c.titles), c.evidence);
    }
    EXPECT_EQ(rawText(TeamsMeetingWindowEvidence::activeMeeting), u"activeMeeting"_s);
    EXPECT_EQ(rawText(TeamsMeetingWindowEvidence::endedMeeting), u"endedMeeting"_s);
    EXPECT_EQ(rawText(TeamsMeetingWindowEvidence::inconclusive), u"inconclusive"_s);
}

TEST(MeetingTitleRules, teamsEvidenceReadsOnlyWindowsOfTeamsAndLogsNoTitle) {
    const std::vector<Window> windows{
        {u"Google Chrome"_s, u"Call with Bob | Microsoft Teams"_s},
        {u"Microsoft Teams"_s, u"Chat | Microsoft Teams"_s},
        {u"TEAMS (work)"_s, u"Meeting ended"_s},
        {u"Teamspeak"_s, u"Calendar"_s},
    };
    EXPECT_EQ(MeetingTitleRules::teamsWindowTitles(windows),
              (QStringList{u"Chat | Microsoft Teams"_s, u"Meeting ended"_s, u"Calendar"_s}));

    LogCapture log;
    // The browser's Teams-like tab is not Teams' window.
    EXPECT_EQ(MeetingTitleRules::teamsMeetingEvidence(windows), TeamsMeetingWindowEvidence::endedMeeting);
    EXPECT_TRUE(log.lines().isEmpty());

    std::vector<Window> active = windows;
    active.push_back({u"Microsoft Teams"_s, u"Call with Ana pwd=Secret123 | Microsoft Teams"_s});
    EXPECT_EQ(MeetingTitleRules::teamsMeetingEvidence(active), TeamsMeetingWindowEvidence::activeMeeting);
    EXPECT_EQ(log.lines(), QStringList{u"[MeetingDetector] ✓ Teams meeting detected via window title"_s});
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(u"Ana"_s));
        EXPECT_FALSE(line.contains(u"Secret123"_s));
    }

    EXPECT_EQ(MeetingTitleRules::teamsMeetingEvidence({}), TeamsMeetingWindowEvidence::inconclusive);
    EXPECT_EQ(log.lines().size(), 1);
}

TEST(MeetingTitleRules, windowTitlesTakeOnlyTheExactOwner) {
    const std::vector<Window> windows{
        {u"Google Chrome"_s, u"Inbox"_s},
        {u"google chrome"_s, u"Lower"_s},
        {u"Google Chrome "_s, u"Spaced"_s},
        {u"Firefox"_s, u"Other"_s},
        {u"Google Chrome"_s, u"Meet - abc-defg-hij"_s},
    };
    EXPECT_EQ(MeetingTitleRules::windowTitles(windows, u"Google Chrome"_s),
              (QStringList{u"Inbox"_s, u"Meet - abc-defg-hij"_s}));
    EXPECT_TRUE(MeetingTitleRules::windowTitles(windows, u""_s).isEmpty());
}

TEST(MeetingTitleRules, titleWithoutAppSuffixDropsTheFirstMatchingSuffix) {
    struct Case {
        QString title;
        QString name;
        std::optional<QString> result;
    };
    const Case cases[] = {
        {u"Demo - YouTube - Google Chrome"_s, u"Google Chrome"_s, u"Demo - YouTube"_s},
        {u"Google Chrome"_s, u"Google Chrome"_s, std::nullopt},
        {u"Demo | Vimeo"_s, u"Vimeo"_s, u"Demo"_s},
        {u"Demo — Twitch"_s, u"Twitch"_s, u"Demo"_s},
        // An en dash is no suffix: nothing changes.
        {u"Demo – Twitch"_s, u"Twitch"_s, std::nullopt},
        {u"Demo - youtube"_s, u"YouTube"_s, std::nullopt},
        {u"Demo -YouTube"_s, u"YouTube"_s, std::nullopt},
        {u" - YouTube"_s, u"YouTube"_s, std::nullopt},
        {u"  Demo  - YouTube"_s, u"YouTube"_s, u"Demo"_s},
        // No suffix, but blanks around it: it comes back trimmed.
        {u"  Demo \n"_s, u"YouTube"_s, u"Demo"_s},
        {u"Demo"_s, u"YouTube"_s, std::nullopt},
        {u""_s, u"YouTube"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.title + u" / "_s + c.name).toStdString());
        EXPECT_EQ(MeetingTitleRules::titleWithoutAppSuffix(c.title, c.name), c.result);
    }
}

} // namespace
