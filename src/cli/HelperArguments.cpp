/*
 * Turns the command line into one HelperRequest, or throws HelperFailure with the usage status.
 * parse looks for help, strips --json and splits off the command and its action word; the
 * remaining words go into a Words object from which the command's builder takes its options. A
 * taken option is removed from the list, so what is left at the end must be the positional words.
 * That makes the order binding: options first, positional() last. Once the method and params are
 * known, parse adds the command's wording and the time to wait for an answer.
 */
#include "cli/HelperArguments.h"

#include "api/protocol/HistoryRecords.h"
#include "api/protocol/ModelRecords.h"
#include "api/protocol/SpeakerRecords.h"
#include "api/protocol/StatusRecords.h"
#include "cli/HelperFailure.h"
#include "cli/LocalApiClient.h"

#include <QDir>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The program answers these at once.
constexpr std::chrono::seconds kQuickAnswer = LocalApiClient::kQuickAnswer;
// A search walks the whole library.
constexpr std::chrono::seconds kSearchAnswer = 30s;
// A recording's start waits for the model and the microphone (30 s at most),
// a stop without wait for its note (26 s at most).
constexpr std::chrono::seconds kRecordingAnswer = 60s;
// A model switch loads the model; a meeting's start waits 45 s at most for
// its capture, after the model.
constexpr std::chrono::seconds kLoadAnswer = 120s;
// A stop that waits for the transcript: the program gives up after 15 min.
constexpr std::chrono::seconds kStopWaitAnswer = 20min;
// A file's transcript, or its speakers, take as long as the audio needs.
constexpr std::chrono::seconds kTranscriptAnswer = 2h;

bool isStopThatWaits(APIMethod method, const QJsonObject& params) {
    // The method is tested first, so the params of other methods are not read as stop params.
    return (method == APIMethod::recordStop || method == APIMethod::meetingStop) &&
           RecordingStopParams::fromParams(params).wait;
}

std::chrono::seconds answerWithin(APIMethod method, const QJsonObject& params) {
    // Must come before the switch, which gives recordStop and meetingStop the 60 s of a stop that
    // does not wait; with wait set they need the 20 minutes.
    if (isStopThatWaits(method, params))
        return kStopWaitAnswer;
    // There is no default case, so a compiler that warns about incomplete switches can point out a
    // method added without a time.
    switch (method) {
    case APIMethod::status:
    case APIMethod::historyList:
    case APIMethod::historyGet:
    case APIMethod::modelsList:
    case APIMethod::languageList:
    case APIMethod::languageSelect:
        return kQuickAnswer;
    case APIMethod::historySearch:
        return kSearchAnswer;
    case APIMethod::recordStart:
    case APIMethod::recordPause:
    case APIMethod::recordResume:
    case APIMethod::recordStop:
    case APIMethod::meetingStop:
        return kRecordingAnswer;
    case APIMethod::modelsSelect:
    case APIMethod::meetingStart:
        return kLoadAnswer;
    case APIMethod::transcribe:
    case APIMethod::speakersRun:
        return kTranscriptAnswer;
    }
    return kQuickAnswer;
}

// Being noreturn, it lets builders such as recording() and history() end in this call without
// returning a value.
[[noreturn]] void usageError(const QString& message) { throw HelperFailure(HelperExit::usage, message); }

QString repeatedOption(const QString& name) { return u"%1 is given twice; give each option once"_s.arg(name); }

// The whole numbers an option takes: from `least`, up to `most` when set.
struct WholeRange {
    qint64 least = 0;
    std::optional<qint64> most;

    QString text() const {
        // Completes the phrase "takes a whole number" in integer(): 1 and 5000 read "from 1 to
        // 5000", 0 without an upper limit reads "of 0 or more".
        return most ? u"from %1 to %2"_s.arg(least).arg(*most) : u"of %1 or more"_s.arg(least);
    }
};

// Digits with an optional minus and nothing else: no sign, exponent, space
// or suffix that a lenient conversion would take or drop.
bool isPlainInteger(QStringView text) {
    // One leading minus is set aside before the digits are checked: "-12" passes, while "-", "+5",
    // "--5" and an empty text fail.
    const QStringView digits = text.startsWith(u'-') ? text.sliced(1) : text;
    return !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A plain integer, optionally with a fraction: "1767225600.5".
bool isPlainDecimal(QStringView text) {
    const qsizetype point = text.indexOf(u'.');
    // Digits are needed on both sides of the point: "-1.5" passes, "5.", ".5" and "1.2.3" fail.
    // The last test refuses "1.-5", whose fraction isPlainInteger alone would accept.
    return point < 0 ? isPlainInteger(text)
                     : isPlainInteger(text.first(point)) && point + 1 < text.size() &&
                           isPlainInteger(text.sliced(point + 1)) && text[point + 1] != u'-';
}

// The words of one command after its name: options with their values, and
// the positional words in order. Every option may be given once.
class Words {
public:
    Words(QString command, QStringList words) : m_command(std::move(command)), m_words(std::move(words)) {}

    // "--name VALUE" or "--name=VALUE"; none when absent.
    std::optional<QString> value(const QString& name) {
        const std::optional<qsizetype> at = onlyPlace(name, true);
        if (!at)
            return std::nullopt;
        const QString word = m_words[*at];
        // The word has the "=" form: "--limit=5" is cut after eight characters and leaves "5".
        // Here the value may be empty or begin with two dashes, which the spaced form below does
        // not allow for dashes.
        if (word != name) {
            m_words.remove(*at);
            return word.mid(name.size() + 1);
        }
        // The next option is no value: "--id --format text" lacks the id.
        if (*at + 1 >= m_words.size() || m_words[*at + 1].startsWith(u"--"))
            usageError(u"%1 needs a value"_s.arg(name));
        QString found = m_words[*at + 1];
        // Name and value leave together; a value left behind would later be counted as a
        // positional word.
        m_words.remove(*at, 2);
        return found;
    }

    bool flag(const QString& name) {
        const std::optional<qsizetype> at = onlyPlace(name, false);
        if (!at)
            return false;
        // onlyPlace also finds "--wait=yes", so the bare name has to be checked here.
        if (m_words[*at] != name)
            usageError(u"%1 takes no value"_s.arg(name));
        m_words.remove(*at);
        return true;
    }

    std::optional<qint64> integer(const QString& name, const WholeRange& range) {
        const std::optional<QString> text = value(name);
        if (!text)
            return std::nullopt;
        bool ok = isPlainInteger(*text);
        // toLongLong clears ok when the digits do not fit 64 bits, so 9223372036854775808 is
        // refused and does not wrap round.
        const qint64 number = ok ? text->toLongLong(&ok) : 0;
        // Both limits are inclusive. The arg call with several strings fills the places in one
        // pass, so a "%1" in what the user typed stays as typed.
        if (!ok || number < range.least || (range.most && number > *range.most))
            usageError(u"%1 takes a whole number %2, not \"%3\""_s.arg(name, range.text(), *text));
        return number;
    }

    // One of `choices`, as written.
    std::optional<QString> choice(const QString& name, const QStringList& choices) {
        std::optional<QString> text = value(name);
        // An absent option passes through as none. The sentence needs at least two choices: a, b
        // and c read "takes a, b or c".
        if (text && !choices.contains(*text))
            usageError(u"%1 takes %2 or %3, not \"%4\""_s.arg(name, choices.first(choices.size() - 1).join(u", "_s),
                                                               choices.constLast(), *text));
        return text;
    }

    // Seconds since 1970, as the history methods take their bounds.
    std::optional<double> moment(const QString& name) {
        const std::optional<QString> text = value(name);
        if (!text)
            return std::nullopt;
        bool ok = isPlainDecimal(*text);
        const double seconds = ok ? text->toDouble(&ok) : 0;
        // A very long run of digits passes the plain check yet can exceed what a double holds;
        // such a value is refused here.
        if (!ok || !std::isfinite(seconds))
            usageError(u"%1 takes seconds since 1970 (a number such as 1767225600.5), not \"%2\""_s.arg(name, *text));
        return seconds;
    }

    // The positional words, once every option was taken: an unknown option
    // or a surplus word is a usage error.
    QStringList positional(qsizetype least, qsizetype most) {
        // A word that still starts with two dashes was claimed by no option of this command. This
        // runs before the counts, so a mistyped option is reported as unknown and not as a surplus
        // argument. A word with a single dash counts as positional.
        for (const QString& word : std::as_const(m_words)) {
            if (word.startsWith(u"--"))
                usageError(u"Unknown option for %1: %2"_s.arg(m_command, word));
        }
        if (m_words.size() < least)
            usageError(u"%1: missing argument"_s.arg(m_command));
        // The first surplus word sits at index most: with one word allowed and two given, that is
        // index 1.
        if (m_words.size() > most)
            usageError(u"%1: unexpected argument \"%2\""_s.arg(m_command, m_words[most]));
        return m_words;
    }

private:
    // Where the option stands, as "--name" or "--name=…"; none when absent.
    // A second place is refused, for every option alike.
    std::optional<qsizetype> onlyPlace(const QString& name, bool takesValue) const {
        std::optional<qsizetype> found;
        for (qsizetype i = 0; i < m_words.size(); ++i) {
            const QString& word = m_words[i];
            // Asking for the whole name or the name plus "=" keeps a longer option with the same
            // beginning from matching.
            if (word != name && !word.startsWith(name + u'='))
                continue;
            if (found)
                usageError(repeatedOption(name));
            found = i;
            // The value of "--name VALUE" is no second place, whatever it says.
            if (takesValue && word == name)
                ++i;
        }
        return found;
    }

    QString m_command;
    QStringList m_words;
};

HelperRequest request(APIMethod method, QJsonObject params = {}) {
    // json, command and answerWithin keep their defaults until parse fills them in; subject is set
    // by selection() alone.
    HelperRequest made;
    made.method = method;
    made.params = std::move(params);
    return made;
}

HelperRequest recording(Words& words, const QString& action, bool meeting) {
    if (action == u"start") {
        // Called for its checks: with 0 and 0 it throws on any leftover word, and its empty result
        // is dropped.
        words.positional(0, 0);
        return request(meeting ? APIMethod::meetingStart : APIMethod::recordStart);
    }
    if (action == u"stop") {
        // The flag has to be taken before positional(), which would report --wait as an unknown
        // option.
        const bool wait = words.flag(u"--wait"_s);
        words.positional(0, 0);
        return request(meeting ? APIMethod::meetingStop : APIMethod::recordStop, RecordingStopParams{wait}.toJson());
    }
    // Pause and resume belong to record alone; "meeting pause" reaches the usage error at the end,
    // as does a missing action.
    if (!meeting && action == u"pause") {
        words.positional(0, 0);
        return request(APIMethod::recordPause);
    }
    if (!meeting && action == u"resume") {
        words.positional(0, 0);
        return request(APIMethod::recordResume);
    }
    usageError(meeting ? u"meeting takes start or stop"_s : u"record takes start, stop, pause or resume"_s);
}

HelperRequest history(Words& words, const QString& action) {
    if (action == u"list") {
        HistoryListParams params;
        // The upper limit comes from the protocol record, so the helper refuses a larger number
        // before anything is sent. Without the option the limit stays unset.
        params.limit = words.integer(u"--limit"_s, {1, HistoryListParams::kMaximumLimit});
        params.source = words.value(u"--source"_s);
        params.from = words.moment(u"--from"_s);
        params.to = words.moment(u"--to"_s);
        words.positional(0, 0);
        return request(APIMethod::historyList, params.toJson());
    }
    if (action == u"search") {
        HistorySearchParams params;
        params.limit = words.integer(u"--limit"_s, {1, HistorySearchParams::kMaximumLimit});
        params.from = words.moment(u"--from"_s);
        params.to = words.moment(u"--to"_s);
        // The query must arrive as a single word, so a query of several words needs quotes in the
        // shell.
        params.query = words.positional(1, 1).constFirst();
        return request(APIMethod::historySearch, params.toJson());
    }
    if (action == u"get") {
        HistoryGetParams params;
        params.id = words.value(u"--id"_s);
        QStringList formats;
        for (const QStringView format : HistoryGetParams::kFormats)
            formats.append(format.toString());
        params.format = words.choice(u"--format"_s, formats);
        params.maxChars =
            words.integer(u"--max-chars"_s, {HistoryGetParams::kMinimumMaxChars, HistoryGetParams::kMaximumMaxChars});
        params.offset = words.integer(u"--offset"_s, {0, std::nullopt});
        if (words.flag(u"--raw-text"_s))
            params.includeRawText = true;
        // With --id given no positional word is allowed, so "history get --id A B" fails on B and
        // the two ids cannot compete. With neither, the id stays unset.
        const QStringList rest = words.positional(0, params.id ? 0 : 1);
        if (!rest.isEmpty())
            params.id = rest.constFirst();
        return request(APIMethod::historyGet, params.toJson());
    }
    usageError(u"history takes list, search or get"_s);
}

HelperRequest selection(Words& words, const QString& action, APIMethod list, APIMethod select) {
    // The bare command means list: "models" and "models list" build the same request, apart from
    // the command text.
    if (action.isEmpty() || action == u"list") {
        words.positional(0, 0);
        return request(list);
    }
    if (action == u"select") {
        const QString wanted = words.positional(1, 1).constFirst();
        // The two select methods take different params records, so the method decides which one
        // wraps the word.
        HelperRequest selected = select == APIMethod::modelsSelect
                                     ? request(select, ModelsSelectParams{wanted}.toJson())
                                     : request(select, LanguageSelectParams{wanted}.toJson());
        selected.subject = wanted;
        return selected;
    }
    usageError(u"%1 takes list or select"_s.arg(list == APIMethod::modelsList ? u"models"_s : u"language"_s));
}

} // namespace

std::optional<HelperRequest> HelperArguments::parse(const QStringList& arguments, const QString& workingFolder) {
    QStringList words = arguments;
    // Help wins from any place, even among arguments that could not be read, while the bare word
    // counts only in first place: "history search help" is a search. value(0) yields an empty
    // string for an empty list, where indexing would be out of range.
    if (words.contains(u"--help"_s) || words.contains(u"-h"_s) || words.value(0) == u"help")
        return std::nullopt;
    // Removed before the command is taken, so "--json status" and "status --json" mean the same.
    const qsizetype jsonFlags = words.removeAll(u"--json"_s);
    if (jsonFlags > 1)
        usageError(repeatedOption(u"--json"_s));
    const bool json = jsonFlags > 0;
    if (words.isEmpty())
        usageError(u"No command given"_s);
    const QString command = words.takeFirst();
    // The commands that take an action word as their second word.
    const bool hasAction = command == u"record" || command == u"meeting" || command == u"history" ||
                           command == u"models" || command == u"language";
    QString action;
    // An option straight after the command is not an action: "history --limit 5" leaves the action
    // empty and ends in a usage error.
    if (hasAction && !words.isEmpty() && !words.constFirst().startsWith(u"--"))
        action = words.takeFirst();
    // The first argument is the name that error messages show, such as "history list".
    Words rest(hasAction && !action.isEmpty() ? command + u' ' + action : command, words);

    HelperRequest made;
    if (command == u"status") {
        rest.positional(0, 0);
        made = request(APIMethod::status);
    } else if (command == u"record" || command == u"meeting") {
        made = recording(rest, action, command == u"meeting");
    } else if (command == u"history") {
        made = history(rest, action);
    } else if (command == u"list") {
        // The settings page's example: the notes, as "history list".
        made = history(rest, u"list"_s);
    } else if (command == u"models") {
        made = selection(rest, action, APIMethod::modelsList, APIMethod::modelsSelect);
    } else if (command == u"language") {
        made = selection(rest, action, APIMethod::languageList, APIMethod::languageSelect);
    } else if (command == u"transcribe") {
        // Taken as one word, then resolved by text alone: "../a.wav" in "/data/talks" becomes
        // "/data/a.wav", and an absolute path keeps its place. Whether the file exists is not
        // checked here.
        const QString file = rest.positional(1, 1).constFirst();
        made = request(APIMethod::transcribe,
                       TranscribeParams{QDir::cleanPath(QDir(workingFolder).absoluteFilePath(file))}.toJson());
    } else if (command == u"speakers") {
        SpeakersRunParams params;
        // Stays unset without the option, so a count is sent only when the user asked for one.
        params.count =
            rest.integer(u"--count"_s, {SpeakersRunParams::kFewestSpeakers, SpeakersRunParams::kMostSpeakers});
        if (rest.flag(u"--replace"_s))
            params.replace = true;
        params.id = rest.positional(1, 1).constFirst();
        made = request(APIMethod::speakersRun, params.toJson());
    } else {
        // Does not return, so past this chain the request has been built by one of the branches.
        usageError(u"Unknown command: %1"_s.arg(command));
    }
    made.json = json;
    made.command = action.isEmpty() ? command : command + u' ' + action;
    // The action word does not include options, so the flag is put back for the sentence about an
    // unanswered command.
    if (isStopThatWaits(made.method, made.params))
        made.command += u" --wait"_s;
    // Comes after the params are final, since their wait value can change the time.
    made.answerWithin = answerWithin(made.method, made.params);
    return made;
}

QString HelperArguments::usageText() {
    // The limits and waiting times in this text are typed by hand, while parsing uses the
    // constants. Whoever changes a constant, an option or a command has to change the text with
    // it.
    return uR"(Usage: murmurscribe [--json] COMMAND

Drives the running Murmurscribe through its local API (turn it on in
Murmurscribe's settings first).

Commands:
  status                               what the program is doing
  record start|stop [--wait]|pause|resume
                                       the program's own recording; stop --wait
                                       prints the transcript once it is ready
  meeting start|stop [--wait]          a meeting recording
  history list [--limit N] [--source S] [--from T] [--to T]
                                       notes, newest first (N: 1 to 5000;
                                       S: fn_quick, recorded, imported,
                                       meeting; T: seconds since 1970)
  list [--limit N] ...                 the same as history list
  history search QUERY [--limit N] [--from T] [--to T]
                                       notes that hold QUERY (N: 1 to 100)
  history get [ID] [--format text|timestamps|speakers] [--max-chars N]
              [--offset N] [--raw-text]
                                       a note's text; the newest without ID
                                       (--max-chars 1000 to 2000000,
                                       --offset 0 or more)
  models [list] | models select NAME   speech models
  language [list] | language select CODE
                                       transcription languages
  transcribe FILE                      transcribes an audio or video file
  speakers ID [--count N] [--replace]  identifies the speakers of a note
                                       (N: 2 to 8)

Options:
  --json                               print the result record as JSON
  -h, --help                           this text

An option's value follows it (--limit 5 or --limit=5), and each option may
be given once.

Each command waits a while for Murmurscribe's answer: 10 s for status, lists,
notes and a language; 30 s for a search; 1 min to start, pause, resume or
stop a recording and to stop a meeting; 2 min to select a model or start a
meeting; 20 min for a stop with --wait; 2 h for transcribe and speakers.

Exit status: 0 done, 1 the program refused (its message on standard error),
2 bad usage, 3 no program serves the local API, or what serves it is not
yours to trust (the reason on standard error), 4 the program did not answer
in time.
)"_s;
}
