/*
 * Checks how the helper's command line is parsed, without a running program to answer it.
 * Table-driven tests cover the accepted commands with their params, the answer time and name of
 * each command, the refusals by exit code, and the exact messages for bad option values. Each row
 * runs under a trace of its arguments, so a failure names the command line that caused it.
 */
#include "cli/HelperArguments.h"

#include "cli/HelperFailure.h"
#include "support/PrintTo.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives one exact string per object to compare. QJsonObject keeps its keys sorted, so expected
// params are written in alphabetical key order and not in the order typed: --limit, --source,
// --from comes out as from, limit, source.
QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// Each command is the method its records name, with the params the program
// reads; a file to transcribe travels absolute, from the helper's folder.
TEST(HelperArguments, turnsEachCommandIntoItsMethodAndParams) {
    // json defaults to false, so only the rows that pass --json set it. The flag is expected in
    // the request's own field and not in params, wherever it stands on the line.
    struct Case {
        QStringList arguments;
        APIMethod method;
        QString params;
        bool json = false;
    };
    // Params hold what was typed, with one exception: a plain "record stop" still sends wait as
    // false. Other flags left out, such as --replace, are absent rather than false. Numbers travel
    // as JSON numbers, so --limit 5 becomes 5 without quotes, and "history get" is valid with no
    // id at all.
    const Case cases[] = {
        {{u"status"_s}, APIMethod::status, u"{}"_s},
        {{u"--json"_s, u"status"_s}, APIMethod::status, u"{}"_s, true},
        {{u"record"_s, u"start"_s}, APIMethod::recordStart, u"{}"_s},
        {{u"record"_s, u"stop"_s}, APIMethod::recordStop, uR"({"wait":false})"_s},
        {{u"record"_s, u"stop"_s, u"--wait"_s, u"--json"_s}, APIMethod::recordStop, uR"({"wait":true})"_s, true},
        {{u"record"_s, u"pause"_s}, APIMethod::recordPause, u"{}"_s},
        {{u"record"_s, u"resume"_s}, APIMethod::recordResume, u"{}"_s},
        {{u"meeting"_s, u"start"_s}, APIMethod::meetingStart, u"{}"_s},
        {{u"meeting"_s, u"stop"_s, u"--wait"_s}, APIMethod::meetingStop, uR"({"wait":true})"_s},
        {{u"history"_s, u"list"_s}, APIMethod::historyList, u"{}"_s},
        {{u"history"_s, u"list"_s, u"--limit"_s, u"5"_s, u"--source=recorded"_s, u"--from"_s, u"1767225600.5"_s},
         APIMethod::historyList, uR"({"from":1767225600.5,"limit":5,"source":"recorded"})"_s},
        {{u"history"_s, u"search"_s, u"brown fox"_s, u"--limit"_s, u"3"_s}, APIMethod::historySearch,
         uR"({"limit":3,"query":"brown fox"})"_s},
        // The example the settings page offers to copy.
        {{u"list"_s, u"--limit"_s, u"3"_s}, APIMethod::historyList, uR"({"limit":3})"_s},
        {{u"history"_s, u"get"_s}, APIMethod::historyGet, u"{}"_s},
        {{u"history"_s, u"get"_s, u"ABC"_s, u"--format"_s, u"speakers"_s, u"--raw-text"_s}, APIMethod::historyGet,
         uR"({"format":"speakers","id":"ABC","includeRawText":true})"_s},
        {{u"history"_s, u"get"_s, u"--id"_s, u"ABC"_s, u"--max-chars"_s, u"1000"_s, u"--offset"_s, u"20"_s},
         APIMethod::historyGet, uR"({"id":"ABC","maxChars":1000,"offset":20})"_s},
        {{u"models"_s}, APIMethod::modelsList, u"{}"_s},
        {{u"models"_s, u"list"_s}, APIMethod::modelsList, u"{}"_s},
        {{u"models"_s, u"select"_s, u"virevid-small"_s}, APIMethod::modelsSelect, uR"({"id":"virevid-small"})"_s},
        {{u"language"_s, u"list"_s}, APIMethod::languageList, u"{}"_s},
        {{u"language"_s, u"select"_s, u"en"_s}, APIMethod::languageSelect, uR"({"code":"en"})"_s},
        {{u"transcribe"_s, u"./clip.wav"_s}, APIMethod::transcribe, uR"({"path":"/work/it's here/clip.wav"})"_s},
        {{u"transcribe"_s, u"../up/a b.wav"_s}, APIMethod::transcribe, uR"({"path":"/work/up/a b.wav"})"_s},
        {{u"transcribe"_s, u"/abs/clip.wav"_s}, APIMethod::transcribe, uR"({"path":"/abs/clip.wav"})"_s},
        {{u"speakers"_s, u"ABC"_s}, APIMethod::speakersRun, uR"({"id":"ABC"})"_s},
        {{u"speakers"_s, u"ABC"_s, u"--count"_s, u"3"_s, u"--replace"_s}, APIMethod::speakersRun,
         uR"({"count":3,"id":"ABC","replace":true})"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // The folder's quote and blank must come through untouched. Against it ./clip.wav becomes
        // /work/it's here/clip.wav, ../up/a b.wav drops the last folder and becomes /work/up/a
        // b.wav, and an absolute path stays as it is.
        const std::optional<HelperRequest> request = HelperArguments::parse(c.arguments, u"/work/it's here"_s);
        // Ends the whole test when there is no request, because the checks below dereference it;
        // later rows then do not run.
        ASSERT_TRUE(request);
        EXPECT_EQ(request->method, c.method);
        EXPECT_EQ(compact(request->params), c.params);
        EXPECT_EQ(request->json, c.json);
    }
}

// Each command waits as long as its method may take before the program
// answers, and names itself as typed when it goes unanswered.
TEST(HelperArguments, givesEachCommandAnAnswerTimeSuitedToIt) {
    using namespace std::chrono_literals;
    struct Case {
        QStringList arguments;
        QString command;
        std::chrono::seconds within;
    };
    // The units convert to seconds, so 20min is compared as 1200 s and 2h as 7200 s. For a stop,
    // --wait changes both expectations: the time goes from 60 s to 1200 s and the flag joins the
    // name. Operands stay out of the name, as in "history get" for "history get ABC", and the
    // short form "list" is not expanded.
    const Case cases[] = {
        {{u"status"_s}, u"status"_s, 10s},
        {{u"history"_s, u"get"_s, u"ABC"_s}, u"history get"_s, 10s},
        {{u"list"_s}, u"list"_s, 10s},
        {{u"history"_s, u"search"_s, u"fox"_s}, u"history search"_s, 30s},
        {{u"record"_s, u"start"_s}, u"record start"_s, 60s},
        {{u"record"_s, u"stop"_s}, u"record stop"_s, 60s},
        {{u"record"_s, u"stop"_s, u"--wait"_s}, u"record stop --wait"_s, 20min},
        {{u"meeting"_s, u"stop"_s, u"--wait"_s}, u"meeting stop --wait"_s, 20min},
        {{u"meeting"_s, u"start"_s}, u"meeting start"_s, 120s},
        {{u"models"_s, u"select"_s, u"virevid-small"_s}, u"models select"_s, 120s},
        {{u"models"_s}, u"models"_s, 10s},
        {{u"transcribe"_s, u"a.wav"_s}, u"transcribe"_s, 2h},
        {{u"speakers"_s, u"ABC"_s}, u"speakers"_s, 2h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const std::optional<HelperRequest> request = HelperArguments::parse(c.arguments, u"/work"_s);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->command, c.command);
        EXPECT_EQ(request->answerWithin, c.within);
    }
}

TEST(HelperArguments, refusesWhatItCannotReadAsUsage) {
    // The rows cover an empty line, a flag with no command, unknown commands and subcommands,
    // missing and surplus operands, an option without its value, and values of the wrong kind.
    const QStringList cases[] = {
        {},
        {u"--json"_s},
        {u"frobnicate"_s},
        {u"status"_s, u"now"_s},
        {u"record"_s},
        {u"record"_s, u"stop"_s, u"--later"_s},
        {u"meeting"_s, u"pause"_s},
        {u"history"_s, u"list"_s, u"--limit"_s},
        {u"history"_s, u"list"_s, u"--limit"_s, u"many"_s},
        {u"history"_s, u"list"_s, u"--from"_s, u"yesterday"_s},
        {u"history"_s, u"search"_s},
        {u"history"_s, u"get"_s, u"--id"_s, u"A"_s, u"B"_s},
        {u"models"_s, u"select"_s},
        {u"language"_s, u"pick"_s, u"en"_s},
        {u"transcribe"_s},
        {u"transcribe"_s, u"a.wav"_s, u"b.wav"_s},
        {u"speakers"_s},
        {u"speakers"_s, u"ABC"_s, u"--count"_s, u"two"_s},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        try {
            // The result is dropped, since reaching the next line is already the failure.
            HelperArguments::parse(arguments, u"/work"_s);
            // Not fatal, so the remaining rows are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const HelperFailure& failure) {
            EXPECT_EQ(failure.exit(), HelperExit::usage);
            // Only the presence of a message is required here; the next test pins the wording for
            // option values.
            EXPECT_FALSE(failure.message().isEmpty());
        }
    }
    // Asking for help is neither a request nor an error: parse returns an empty optional instead
    // of throwing, even with the subcommand left out. A caller has to test for that before using
    // the request.
    EXPECT_EQ(HelperArguments::parse({u"history"_s, u"--help"_s}, u"/work"_s), std::nullopt);
    EXPECT_TRUE(HelperArguments::usageText().startsWith(u"Usage: murmurscribe "_s));
}

// A value outside what the option takes, a number written any other way than
// plain digits, or an option given twice is refused with the option's name
// and what it takes; nothing is sent.
TEST(HelperArguments, refusesEachBadOptionValueNamingTheOptionAndWhatItTakes) {
    struct Case {
        QStringList arguments;
        QString message;
    };
    // %1 stands for the value exactly as typed, including a leading blank or an empty text.
    const QString listLimit = u"--limit takes a whole number from 1 to 5000, not \"%1\""_s;
    // The range belongs to the command as well as the option: --limit ends at 5000 for a list and
    // at 100 for a search. 99999999999999999999 exceeds any 64-bit integer, so it must be refused
    // and not wrapped into range. "-5" after --limit is read as its value, while "--format" after
    // --id counts as the next option, leaving --id without one. A repeat is refused even when both
    // spellings give the same value, as with --limit=5 --limit 5.
    const Case cases[] = {
        {{u"history"_s, u"list"_s, u"--limit"_s, u"-5"_s}, listLimit.arg(u"-5"_s)},
        {{u"history"_s, u"list"_s, u"--limit"_s, u"0"_s}, listLimit.arg(u"0"_s)},
        {{u"history"_s, u"list"_s, u"--limit"_s, u"5001"_s}, listLimit.arg(u"5001"_s)},
        {{u"history"_s, u"list"_s, u"--limit"_s, u"5x"_s}, listLimit.arg(u"5x"_s)},
        {{u"history"_s, u"list"_s, u"--limit"_s, u"five"_s}, listLimit.arg(u"five"_s)},
        {{u"history"_s, u"list"_s, u"--limit"_s, u"1e3"_s}, listLimit.arg(u"1e3"_s)},
        {{u"history"_s, u"list"_s, u"--limit"_s, u" 5"_s}, listLimit.arg(u" 5"_s)},
        {{u"history"_s, u"list"_s, u"--limit"_s, u"+5"_s}, listLimit.arg(u"+5"_s)},
        {{u"history"_s, u"list"_s, u"--limit="_s}, listLimit.arg(QString())},
        {{u"history"_s, u"list"_s, u"--limit"_s, u"99999999999999999999"_s}, listLimit.arg(u"99999999999999999999"_s)},
        {{u"list"_s, u"--limit"_s, u"-1"_s}, listLimit.arg(u"-1"_s)},
        {{u"history"_s, u"search"_s, u"fox"_s, u"--limit"_s, u"101"_s},
         u"--limit takes a whole number from 1 to 100, not \"101\""_s},
        {{u"history"_s, u"get"_s, u"--max-chars"_s, u"999"_s},
         u"--max-chars takes a whole number from 1000 to 2000000, not \"999\""_s},
        {{u"history"_s, u"get"_s, u"--offset"_s, u"-1"_s}, u"--offset takes a whole number of 0 or more, not \"-1\""_s},
        {{u"history"_s, u"get"_s, u"--format"_s, u"bogus"_s},
         u"--format takes text, timestamps or speakers, not \"bogus\""_s},
        {{u"history"_s, u"get"_s, u"--format="_s}, u"--format takes text, timestamps or speakers, not \"\""_s},
        {{u"speakers"_s, u"ABC"_s, u"--count"_s, u"9"_s}, u"--count takes a whole number from 2 to 8, not \"9\""_s},
        {{u"history"_s, u"list"_s, u"--from"_s, u"yesterday"_s},
         u"--from takes seconds since 1970 (a number such as 1767225600.5), not \"yesterday\""_s},
        {{u"history"_s, u"list"_s, u"--to"_s, u"1e9"_s},
         u"--to takes seconds since 1970 (a number such as 1767225600.5), not \"1e9\""_s},
        {{u"history"_s, u"list"_s, u"--from"_s, u"nan"_s},
         u"--from takes seconds since 1970 (a number such as 1767225600.5), not \"nan\""_s},
        {{u"history"_s, u"get"_s, u"--id"_s, u"--format"_s, u"text"_s}, u"--id needs a value"_s},
        {{u"record"_s, u"stop"_s, u"--wait=yes"_s}, u"--wait takes no value"_s},
        // One rule for every option: a second one is refused, never taken.
        {{u"history"_s, u"list"_s, u"--limit"_s, u"5"_s, u"--limit"_s, u"6"_s},
         u"--limit is given twice; give each option once"_s},
        {{u"history"_s, u"list"_s, u"--limit=5"_s, u"--limit"_s, u"5"_s},
         u"--limit is given twice; give each option once"_s},
        {{u"history"_s, u"get"_s, u"--format"_s, u"text"_s, u"--format=speakers"_s},
         u"--format is given twice; give each option once"_s},
        {{u"record"_s, u"stop"_s, u"--wait"_s, u"--wait"_s}, u"--wait is given twice; give each option once"_s},
        {{u"--json"_s, u"status"_s, u"--json"_s}, u"--json is given twice; give each option once"_s},
        {{u"speakers"_s, u"ABC"_s, u"--replace"_s, u"--replace"_s}, u"--replace is given twice; give each option once"_s},
    };
    for (const Case& c : cases) {
        // A bar between the arguments keeps the blank in " 5" visible, which joining with blanks
        // would blur.
        SCOPED_TRACE(c.arguments.join(u'|').toStdString());
        try {
            HelperArguments::parse(c.arguments, u"/work"_s);
            ADD_FAILURE() << "accepted";
        } catch (const HelperFailure& failure) {
            EXPECT_EQ(failure.exit(), HelperExit::usage);
            // Compared in full, so a change to the parser's wording has to be made in the table
            // too.
            EXPECT_EQ(failure.message(), c.message);
        }
    }
    // The bounds themselves are taken.
    for (const QStringList& arguments :
         {QStringList{u"history"_s, u"list"_s, u"--limit"_s, u"1"_s}, QStringList{u"list"_s, u"--limit=5000"_s},
          QStringList{u"history"_s, u"get"_s, u"--offset"_s, u"0"_s, u"--max-chars"_s, u"2000000"_s},
          QStringList{u"speakers"_s, u"ABC"_s, u"--count"_s, u"2"_s},
          QStringList{u"history"_s, u"list"_s, u"--from"_s, u"-1.5"_s, u"--to"_s, u"1767225600"_s}}) {
        SCOPED_TRACE(arguments.join(u'|').toStdString());
        // Only acceptance is tested, not the parsed values. Limits 1 and 5000, offset 0, 2000000
        // characters and count 2 sit on the edges of their ranges, so a comparison that is off by
        // one fails here. The time -1.5 shows that --from may be negative and fractional.
        EXPECT_NO_THROW(HelperArguments::parse(arguments, u"/work"_s));
    }
}
