#include "cli/HelperArguments.h"

#include "api/protocol/HistoryRecords.h"
#include "api/protocol/ModelRecords.h"
#include "api/protocol/SpeakerRecords.h"
#include "api/protocol/StatusRecords.h"
#include "cli/HelperFailure.h"
#include "cli/LocalApiClient.h"

#include <QDir>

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
    return (method == APIMethod::recordStop || method == APIMethod::meetingStop) &&
           RecordingStopParams::fromParams(params).wait;
}

std::chrono::seconds answerWithin(APIMethod method, const QJsonObject& params) {
    if (isStopThatWaits(method, params))
        return kStopWaitAnswer;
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

[[noreturn]] void usageError(const QString& message) { throw HelperFailure(HelperExit::usage, message); }

// The words of one command after its name: options with their values, and
// the positional words in order.
class Words {
public:
    Words(QString command, QStringList words) : m_command(std::move(command)), m_words(std::move(words)) {}

    // "--name VALUE" or "--name=VALUE"; none when absent.
    std::optional<QString> value(const QString& name) {
        for (qsizetype i = 0; i < m_words.size(); ++i) {
            const QString& word = m_words[i];
            if (word == name) {
                if (i + 1 >= m_words.size())
                    usageError(u"%1 needs a value"_s.arg(name));
                QString found = m_words[i + 1];
                m_words.remove(i, 2);
                return found;
            }
            if (word.startsWith(name + u'=')) {
                QString found = word.mid(name.size() + 1);
                m_words.remove(i);
                return found;
            }
        }
        return std::nullopt;
    }

    bool flag(const QString& name) {
        const qsizetype at = m_words.indexOf(name);
        if (at < 0)
            return false;
        m_words.remove(at);
        return true;
    }

    std::optional<qint64> integer(const QString& name) {
        const std::optional<QString> text = value(name);
        if (!text)
            return std::nullopt;
        bool ok = false;
        const qint64 number = text->toLongLong(&ok);
        if (!ok)
            usageError(u"%1 takes a whole number, not \"%2\""_s.arg(name, *text));
        return number;
    }

    // Seconds since 1970, as the history methods take their bounds.
    std::optional<double> moment(const QString& name) {
        const std::optional<QString> text = value(name);
        if (!text)
            return std::nullopt;
        bool ok = false;
        const double seconds = text->toDouble(&ok);
        if (!ok || !std::isfinite(seconds))
            usageError(u"%1 takes seconds since 1970, not \"%2\""_s.arg(name, *text));
        return seconds;
    }

    // The positional words, once every option was taken: an unknown option
    // or a surplus word is a usage error.
    QStringList positional(qsizetype least, qsizetype most) {
        for (const QString& word : std::as_const(m_words)) {
            if (word.startsWith(u"--"))
                usageError(u"Unknown option for %1: %2"_s.arg(m_command, word));
        }
        if (m_words.size() < least)
            usageError(u"%1: missing argument"_s.arg(m_command));
        if (m_words.size() > most)
            usageError(u"%1: unexpected argument \"%2\""_s.arg(m_command, m_words[most]));
        return m_words;
    }

private:
    QString m_command;
    QStringList m_words;
};

HelperRequest request(APIMethod method, QJsonObject params = {}) {
    HelperRequest made;
    made.method = method;
    made.params = std::move(params);
    return made;
}

HelperRequest recording(Words& words, const QString& action, bool meeting) {
    if (action == u"start") {
        words.positional(0, 0);
        return request(meeting ? APIMethod::meetingStart : APIMethod::recordStart);
    }
    if (action == u"stop") {
        const bool wait = words.flag(u"--wait"_s);
        words.positional(0, 0);
        return request(meeting ? APIMethod::meetingStop : APIMethod::recordStop, RecordingStopParams{wait}.toJson());
    }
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
        params.limit = words.integer(u"--limit"_s);
        params.source = words.value(u"--source"_s);
        params.from = words.moment(u"--from"_s);
        params.to = words.moment(u"--to"_s);
        words.positional(0, 0);
        return request(APIMethod::historyList, params.toJson());
    }
    if (action == u"search") {
        HistorySearchParams params;
        params.limit = words.integer(u"--limit"_s);
        params.from = words.moment(u"--from"_s);
        params.to = words.moment(u"--to"_s);
        params.query = words.positional(1, 1).constFirst();
        return request(APIMethod::historySearch, params.toJson());
    }
    if (action == u"get") {
        HistoryGetParams params;
        params.id = words.value(u"--id"_s);
        params.format = words.value(u"--format"_s);
        params.maxChars = words.integer(u"--max-chars"_s);
        params.offset = words.integer(u"--offset"_s);
        if (words.flag(u"--raw-text"_s))
            params.includeRawText = true;
        const QStringList rest = words.positional(0, params.id ? 0 : 1);
        if (!rest.isEmpty())
            params.id = rest.constFirst();
        return request(APIMethod::historyGet, params.toJson());
    }
    usageError(u"history takes list, search or get"_s);
}

HelperRequest selection(Words& words, const QString& action, APIMethod list, APIMethod select) {
    if (action.isEmpty() || action == u"list") {
        words.positional(0, 0);
        return request(list);
    }
    if (action == u"select") {
        const QString wanted = words.positional(1, 1).constFirst();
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
    if (words.contains(u"--help"_s) || words.contains(u"-h"_s) || words.value(0) == u"help")
        return std::nullopt;
    const bool json = words.removeAll(u"--json"_s) > 0;
    if (words.isEmpty())
        usageError(u"No command given"_s);
    const QString command = words.takeFirst();
    // The commands that take an action word as their second word.
    const bool hasAction = command == u"record" || command == u"meeting" || command == u"history" ||
                           command == u"models" || command == u"language";
    QString action;
    if (hasAction && !words.isEmpty() && !words.constFirst().startsWith(u"--"))
        action = words.takeFirst();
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
        const QString file = rest.positional(1, 1).constFirst();
        made = request(APIMethod::transcribe,
                       TranscribeParams{QDir::cleanPath(QDir(workingFolder).absoluteFilePath(file))}.toJson());
    } else if (command == u"speakers") {
        SpeakersRunParams params;
        params.count = rest.integer(u"--count"_s);
        if (rest.flag(u"--replace"_s))
            params.replace = true;
        params.id = rest.positional(1, 1).constFirst();
        made = request(APIMethod::speakersRun, params.toJson());
    } else {
        usageError(u"Unknown command: %1"_s.arg(command));
    }
    made.json = json;
    made.command = action.isEmpty() ? command : command + u' ' + action;
    if (isStopThatWaits(made.method, made.params))
        made.command += u" --wait"_s;
    made.answerWithin = answerWithin(made.method, made.params);
    return made;
}

QString HelperArguments::usageText() {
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
                                       notes, newest first (S: fn_quick,
                                       recorded, imported, meeting; T: seconds
                                       since 1970)
  list [--limit N] ...                 the same as history list
  history search QUERY [--limit N] [--from T] [--to T]
  history get [ID] [--format text|timestamps|speakers] [--max-chars N]
              [--offset N] [--raw-text]
                                       a note's text; the newest without ID
  models [list] | models select ID     speech models
  language [list] | language select CODE
                                       transcription languages
  transcribe FILE                      transcribes an audio or video file
  speakers ID [--count N] [--replace]  identifies the speakers of a note

Options:
  --json                               print the result record as JSON
  -h, --help                           this text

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
