/*
 * Turns the result of an API call into the text the helper prints. forResult either writes the
 * JSON record out or picks a formatter by the request's method; the formatter reads the result
 * into its typed record through readResult and builds lines that end in a newline. A result that
 * cannot be read, or that reports failure, ends in a HelperFailure with the apiError status.
 * modelIdFor stands apart: it maps what the user typed to a model id by means of a models list.
 */
#include "cli/HelperOutput.h"

#include "api/protocol/HistoryRecords.h"
#include "api/protocol/LocalApiJson.h"
#include "api/protocol/ModelRecords.h"
#include "api/protocol/SpeakerRecords.h"
#include "api/protocol/StatusRecords.h"
#include "cli/HelperFailure.h"

#include <QStringList>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

template <typename Record>
Record readResult(const QJsonObject& result) {
    std::optional<Record> record = Record::fromJson(result);
    if (!record)
        throw HelperFailure(HelperExit::apiError, u"Murmurscribe's reply could not be read"_s);
    // The move spares a copy: a value inside an optional is not moved out by a plain return.
    return std::move(*record);
}

QString lines(const QStringList& entries) {
    // The last entry gets its newline too; an empty list prints nothing at all, not a blank line.
    return entries.isEmpty() ? QString() : entries.join(u'\n') + u'\n';
}

QString line(const QString& text) { return text.isEmpty() ? QString() : lines({text}); }

QString recordingLine(const RecordingStatus& recording) {
    // Without an activity nothing is being recorded, though a finished meeting may still be being
    // saved.
    if (!recording.activity)
        return recording.meetingFinishing ? u"not recording (a meeting is being saved)"_s : u"not recording"_s;
    QString kind = recording.activity->kind == RecordingKind::voiceTyping
                       ? u"voice typing"_s
                       : recordingKindRawValue(recording.activity->kind);
    if (recording.meetingApp)
        kind += u" (%1)"_s.arg(*recording.meetingApp);
    QString text = kind + u", "_s + recordingStateRawValue(recording.activity->state);
    if (recording.durationSec)
        text += u", %1 s"_s.arg(std::floor(*recording.durationSec), 0, 'f', 0);
    return text;
}

QString status(const QJsonObject& result) {
    const StatusResult s = readResult<StatusResult>(result);
    // A result without a recording part goes through RecordingStatus::inactive(), so the last line
    // is still printed.
    return lines({
        u"Murmurscribe %1 (build %2), process %3"_s.arg(s.appVersion, s.appBuild).arg(s.pid),
        u"Model: %1, %2"_s.arg(s.modelDisplayName, s.modelLoaded ? u"loaded"_s : u"not loaded"_s),
        u"Language: %1"_s.arg(s.activeLanguage),
        u"Notes: %1"_s.arg(s.messageCount),
        u"Recording: %1"_s.arg(recordingLine(s.recording.value_or(RecordingStatus::inactive()))),
    });
}

// A stop that waited carries the note's text, which is what its caller is
// after; every other answer is its message. A stop that waited and brought
// back no note failed its caller, whatever became of the recording.
QString recordingControl(const HelperRequest& request, const QJsonObject& result) {
    const RecordingControlResult r = readResult<RecordingControlResult>(result);
    const bool stopped = r.outcome == RecordingOutcome::stopped || r.outcome == RecordingOutcome::alreadyStopping;
    // Whether the caller waited is read from the request's params. Text that is present but empty
    // does not fail here; it falls through to the message below.
    if (stopped && !r.text && RecordingStopParams::fromParams(request.params).wait)
        throw HelperFailure(HelperExit::apiError, r.message);
    if (r.text && !r.text->isEmpty())
        return line(*r.text);
    return line(r.message);
}

// One line per entry: the fields a script cuts at tabs, the active one marked.
QString marked(bool active, const QStringList& fields) {
    // Both marks are two characters wide, so the first field starts in the same column whether or
    // not the entry is active.
    return (active ? u"* "_s : u"  "_s) + fields.join(u'\t');
}

// By name only: the ids are the protocol's ("qwen3-asr-1.7b-mlx-8bit"), and
// "models select" takes the name.
QString models(const QJsonObject& result) {
    QStringList entries;
    for (const ModelInfo& model : readResult<ModelsListResult>(result).models) {
        QStringList fields{model.name};
        if (!model.installed)
            fields.append(u"(not installed)"_s);
        entries.append(marked(model.active, fields));
    }
    return lines(entries);
}

QString languages(const QJsonObject& result) {
    QStringList entries;
    for (const LanguageInfo& language : readResult<LanguagesListResult>(result).items)
        entries.append(marked(language.active, {language.code, language.name}));
    return lines(entries);
}

QString selected(const QJsonObject& result, const QString& what) {
    if (!readResult<APIOKResult>(result).ok)
        throw HelperFailure(HelperExit::apiError, u"Murmurscribe did not switch to %1"_s.arg(what));
    return line(u"Switched to %1"_s.arg(what));
}

QString historyList(const QJsonObject& result) {
    QStringList entries;
    for (const TranscriptSummary& note : readResult<HistoryListResult>(result).items)
        entries.append(QStringList{note.id, note.date, note.source, note.title}.join(u'\t'));
    return lines(entries);
}

QString historySearch(const QJsonObject& result) {
    QStringList entries;
    for (const SearchHit& hit : readResult<HistorySearchResult>(result).items)
        entries.append(QStringList{hit.id, hit.date, hit.snippet}.join(u'\t'));
    return lines(entries);
}

// "Qwen3-ASR 1.7B" for "Qwen3-ASR 1.7B (Beta)": the words before a remark.
QString nameWithoutRemark(const QString& name) {
    // The first space and bracket end the name; a name without them is returned whole.
    const qsizetype remark = name.indexOf(u" ("_s);
    return remark < 0 ? name : name.left(remark);
}

} // namespace

QString HelperOutput::modelIdFor(const QJsonObject& modelsList, const QString& wanted) {
    const std::optional<ModelsListResult> list = ModelsListResult::fromJson(modelsList);
    // With an unreadable list the word is passed on as typed, as it is when nothing matches.
    if (!list)
        return wanted;
    // Ids are tried over the whole list before names, so an exact id wins even if an earlier model
    // bears that word as its name.
    for (const ModelInfo& model : list->models) {
        if (model.id == wanted)
            return model.id;
    }
    // Case is ignored here: "model a" finds "Model A (Beta)". If two names differ only in their
    // remark, the first in the list is taken.
    for (const ModelInfo& model : list->models) {
        if (model.name.compare(wanted, Qt::CaseInsensitive) == 0 ||
            nameWithoutRemark(model.name).compare(wanted, Qt::CaseInsensitive) == 0)
            return model.id;
    }
    return wanted;
}

QString HelperOutput::forResult(const HelperRequest& request, const QJsonObject& result) {
    if (request.json) {
        // This form does not go through readResult or the formatters, so the failures they throw
        // do not arise here.
        const std::optional<QByteArray> compact = LocalApiJson::writeCompact(result);
        return compact ? QString::fromUtf8(*compact) + u'\n' : QString();
    }
    switch (request.method) {
    case APIMethod::status:
        return status(result);
    case APIMethod::historyList:
        return historyList(result);
    case APIMethod::historySearch:
        return historySearch(result);
    case APIMethod::historyGet:
        // A note with empty text prints nothing.
        return line(readResult<TranscriptDetail>(result).text);
    case APIMethod::modelsList:
        return models(result);
    case APIMethod::languageList:
        return languages(result);
    case APIMethod::modelsSelect:
    case APIMethod::languageSelect:
        return selected(result, request.subject);
    case APIMethod::transcribe:
        return line(readResult<TranscribeResult>(result).text);
    case APIMethod::speakersRun:
        return line(readResult<SpeakersRunResult>(result).text);
    case APIMethod::recordStart:
    case APIMethod::recordStop:
    case APIMethod::recordPause:
    case APIMethod::recordResume:
    case APIMethod::meetingStart:
    case APIMethod::meetingStop:
        return recordingControl(request, result);
    }
    return {};
}
