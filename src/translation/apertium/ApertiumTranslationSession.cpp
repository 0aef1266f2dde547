/*
 * Runs a session's work as coroutines over one shared state. Preparation lists the installed modes
 * and settles the language pair where the source is known; a batch settles it if it is still open,
 * sends its texts to a child process as an HTML document and turns the answer back into responses.
 * The session's own methods only pass the state on, so a coroutine that resumes needs no session
 * object. Cancelling sets a flag and kills the children, and each coroutine looks for one or the
 * other after a wait. A refusal or a failed batch logs the same detail it throws.
 */
#include "translation/apertium/ApertiumTranslationSession.h"

#include "core/CancelledError.h"
#include "core/Log.h"
#include "translation/apertium/ApertiumHtml.h"
#include "translation/apertium/ApertiumInstallation.h"
#include "translation/apertium/ApertiumPairs.h"
#include "translation/apertium/ApertiumProcess.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// Shared with the session's coroutines, which outlive the session when it
// is destroyed mid-batch: after a suspension they touch only this.
struct ApertiumTranslationSession::State {
    std::shared_ptr<ApertiumInstallation> installation;
    // Empty until given or detected. The batch that detects it stores it before its first wait, so
    // a batch begun meanwhile uses the same language.
    std::optional<QString> source;
    QString target;
    // Set once the pair is known to be installed.
    std::optional<ApertiumPair> pair;
    qsizetype concurrentBatches = 1;
    // Set by cancel() and never cleared: every later preparation or batch of the session throws at
    // its start.
    bool cancelled = false;
    // The children running for this session: one per batch under way, and
    // a mode listing it started.
    QList<std::shared_ptr<ApertiumProcess>> children;

    void adopt(std::shared_ptr<ApertiumProcess> process) {
        // A mode listing is never released by its caller; it is dropped here
        // once it has ended.
        children.removeIf([](const std::shared_ptr<ApertiumProcess>& child) { return child->hasEnded(); });
        // killChildren() goes through the list once, so a child that arrives after a cancellation
        // has to be killed here or it would run on.
        if (cancelled)
            process->killGroup();
        children.append(std::move(process));
    }
    // Does nothing when another adopt() has already swept the ended child out of the list.
    void release(const std::shared_ptr<ApertiumProcess>& process) { children.removeOne(process); }
    // Leaves the children in the list: a batch releases its own when its wait ends, and ended ones
    // go at the next adopt().
    void killChildren() {
        for (const std::shared_ptr<ApertiumProcess>& child : children)
            child->killGroup();
    }
    void throwIfCancelled() const {
        if (cancelled)
            throw CancelledError();
    }
};

namespace {

using SessionState = ApertiumTranslationSession::State;

constexpr QStringView kSessionTag = u"Apertium";

bool anyInstalledPairInto(const QString& target, const QSet<QString>& modes) {
    const QList<ApertiumPair>& pairs = apertiumPairs();
    return std::any_of(pairs.begin(), pairs.end(),
                       [&](const ApertiumPair& pair) { return pair.target == target && modes.contains(pair.mode); });
}

// Asks the table of pairs alone, installed or not, which separates a target no pair reaches from
// one that only lacks a package.
bool reachesTarget(const QString& target) {
    const QList<ApertiumPair>& pairs = apertiumPairs();
    return std::any_of(pairs.begin(), pairs.end(), [&](const ApertiumPair& pair) { return pair.target == target; });
}

[[noreturn]] void refuse(TranslationErrorCode code, const QString& detail) {
    logLine(kSessionTag, detail);
    throw TranslationError(code, detail);
}

// The installed pair from `source` into the session's target, or the
// refusal: notInstalled names the package that would bring it.
ApertiumPair installedPair(const SessionState& state, const QString& source, const QSet<QString>& modes) {
    // The table comes first because the mode to look for, and the package to name, are known only
    // from the pair.
    const std::optional<ApertiumPair> pair = apertiumPair(source, state.target);
    if (!pair)
        refuse(apertiumRefusal(source, state.target),
               u"no pair source=%1 target=%2"_s.arg(source, state.target));
    if (!modes.contains(pair->mode))
        refuse(TranslationErrorCode::notInstalled,
               u"pair not installed mode=%1 package=%2"_s.arg(pair->mode, pair->package));
    return *pair;
}

// The callback owns a share of the state, so a child started after the session is gone still finds
// a list to join and the cancelled flag that kills it.
std::function<void(std::shared_ptr<ApertiumProcess>)> adoptedBy(std::shared_ptr<SessionState> state) {
    return [state](std::shared_ptr<ApertiumProcess> process) { state->adopt(std::move(process)); };
}

QCoro::Task<> prepare(std::shared_ptr<SessionState> state) {
    state->throwIfCancelled();
    // Checked before the listing, so a hopeless target costs no child process.
    if (!reachesTarget(state->target))
        refuse(TranslationErrorCode::unsupportedTargetLanguage, u"no pair into target=%1"_s.arg(state->target));
    // Bound to a local: GCC 12 destroys temporaries of a co_await
    // expression twice.
    QCoro::Task<QSet<QString>> listing =
        ApertiumInstallation::installedModes(state->installation, true, adoptedBy(state));
    // The listing was asked for with true, a fresh one, so a package installed since the last
    // listing counts; translate() passes false.
    const QSet<QString> modes = co_await std::move(listing);
    state->throwIfCancelled();
    // A source that an earlier batch detected counts here like one given at construction.
    if (state->source) {
        state->pair = installedPair(*state, *state->source, modes);
        logLine(kSessionTag, u"prepared mode=%1"_s.arg(state->pair->mode));
    } else if (!anyInstalledPairInto(state->target, modes)) {
        refuse(TranslationErrorCode::notInstalled, u"no installed pair into target=%1"_s.arg(state->target));
    }
}

// The source language of a session that was given none, judged from the
// batch's texts as one passage.
QString detectedSource(const SessionState& state, const QList<TranslationRequest>& requests) {
    QStringList texts;
    for (const TranslationRequest& request : requests)
        texts.append(request.sourceText);
    // Joined so that short paragraphs are judged together. The blank test has to trim: three empty
    // texts still join to four line breaks.
    const QString passage = texts.join(u"\n\n"_s);
    if (passage.trimmed().isEmpty())
        refuse(TranslationErrorCode::nothingToTranslate, u"blank batch paragraphs=%1"_s.arg(requests.size()));
    const std::optional<QString> language = state.installation->recognizer().dominantLanguage(passage);
    if (!language)
        refuse(TranslationErrorCode::unableToIdentifyLanguage,
               u"source not identified characters=%1"_s.arg(passage.size()));
    return *language;
}

// Both parameters are taken by value, so they live in the coroutine's frame across its waits,
// whatever the caller does with its own copies.
QCoro::Task<QList<TranslationResponse>> translate(std::shared_ptr<SessionState> state,
                                                  QList<TranslationRequest> requests) {
    state->throwIfCancelled();
    // An empty batch neither starts a child nor reaches the language detection, which would refuse
    // it as blank.
    if (requests.isEmpty())
        co_return QList<TranslationResponse>();
    if (!state->pair) {
        if (!state->source)
            state->source = detectedSource(*state, requests);
        const QString source = *state->source;
        QCoro::Task<QSet<QString>> listing =
            ApertiumInstallation::installedModes(state->installation, false, adoptedBy(state));
        const QSet<QString> modes = co_await std::move(listing);
        state->throwIfCancelled();
        // A batch running alongside, or a preparation, may have settled the pair during the wait;
        // that one is then kept.
        if (!state->pair)
            state->pair = installedPair(*state, source, modes);
    }
    const QString mode = state->pair->mode;

    QList<QString> texts;
    texts.reserve(requests.size());
    qsizetype characters = 0;
    for (const TranslationRequest& request : requests) {
        texts.append(request.sourceText);
        characters += request.sourceText.size();
    }
    // The mode is the pair's; the document holds one paragraph per request, in request order,
    // which is what lets the answer be matched by position below.
    const std::shared_ptr<ApertiumProcess> child = ApertiumProcess::start(
        state->installation->program(), {u"-u"_s, u"-f"_s, u"html"_s, mode}, apertiumHtmlDocument(texts));
    // Adopted before the wait begins, so cancel() can reach the child for as long as it runs.
    state->adopt(child);
    QCoro::Task<> ended = apertiumProcessEnded(child);
    co_await std::move(ended);
    // Released ahead of the checks below, so that every outcome, a throw included, drops the child
    // from the list.
    state->release(child);
    // Tested before the exit state: a child ended by cancel() must surface as a cancellation and
    // not as an internal error.
    if (child->wasKilled())
        throw CancelledError();

    QString failure;
    ApertiumHtmlReading reading;
    // The first cause that applies names the failure. The output is read only after a clean exit
    // with code 0, by the assignment inside the last condition; an exit code of 1 gives
    // "exitCode=1" and leaves the reading empty.
    if (child->failedToStart())
        failure = u"started=false"_s;
    else if (child->crashed())
        failure = u"crashed=true"_s;
    else if (child->exitCode() != 0)
        failure = u"exitCode=%1"_s.arg(child->exitCode());
    else if (reading = readApertiumHtmlDocument(child->standardOutput(), requests.size()); reading.fault)
        failure = u"answer=%1"_s.arg(apertiumHtmlFaultName(*reading.fault));
    if (!failure.isEmpty()) {
        // Holds the mode, counts and the cause, but none of the batch's text.
        const QString detail = u"batch failed mode=%1 paragraphs=%2 %3 stderrBytes=%4"_s.arg(
            mode, QString::number(requests.size()), failure, QString::number(child->standardErrorSize()));
        logLine(kSessionTag, detail);
        throw TranslationError(TranslationErrorCode::internalError, detail);
    }
    logLine(kSessionTag, u"batch done mode=%1 paragraphs=%2 characters=%3"_s.arg(
                             mode, QString::number(requests.size()), QString::number(characters)));

    QList<TranslationResponse> responses;
    responses.reserve(requests.size());
    // Pairs answer and request by index, which holds because the reader was given the number of
    // requests to expect and any fault has thrown above.
    for (qsizetype index = 0; index < requests.size(); ++index)
        responses.append({requests[index].clientIdentifier, requests[index].sourceText,
                          withTranslatorBlanksTidied(requests[index].sourceText, reading.texts[index])});
    co_return responses;
}

} // namespace

// 0 cores, as an unknown count may be given, yields 1; 2 yields 2; 16 yields 4.
qsizetype apertiumConcurrentBatches(int cores) {
    return std::clamp<qsizetype>(cores, 1, kMostConcurrentBatches);
}

ApertiumTranslationSession::ApertiumTranslationSession(std::shared_ptr<ApertiumInstallation> installation,
                                                       std::optional<QString> sourceCode, QString targetCode,
                                                       qsizetype concurrentBatches)
    : m_state(std::make_shared<State>()) {
    m_state->installation = std::move(installation);
    m_state->source = std::move(sourceCode);
    m_state->target = std::move(targetCode);
    // Only the lower bound is kept here: 0 becomes 1, while a caller may ask for more than
    // kMostConcurrentBatches.
    m_state->concurrentBatches = std::max<qsizetype>(concurrentBatches, 1);
}

ApertiumTranslationSession::~ApertiumTranslationSession() {
    cancel();
}

QCoro::Task<> ApertiumTranslationSession::prepareTranslation() {
    return prepare(m_state);
}

QCoro::Task<QList<TranslationResponse>> ApertiumTranslationSession::translations(QList<TranslationRequest> requests) {
    return translate(m_state, std::move(requests));
}

qsizetype ApertiumTranslationSession::concurrentBatches() const {
    return m_state->concurrentBatches;
}

void ApertiumTranslationSession::cancel() {
    // The flag goes up before the kill, so whatever resumes or is adopted from here on already
    // sees the cancellation.
    m_state->cancelled = true;
    m_state->killChildren();
}
