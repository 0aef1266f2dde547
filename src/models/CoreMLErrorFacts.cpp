/*
 * Turns a caught exception into one of three classes, or into a short "domain#code" text, for the
 * code that reacts to failed model work. Load failures are peeled off first, then the remaining
 * error is flattened breadth first into a list of facts, and the lowered messages, domains and
 * codes of that list are matched against fixed phrases. Out-of-space evidence outranks execution
 * evidence, and cancellation is decided before any facts are collected. The exception_ptr
 * overloads go through visitError and keep a preset answer when it hands them nothing to read.
 */
#include "models/CoreMLErrorFacts.h"

#include "core/CancelledError.h"
#include "core/Error.h"
#include "core/PosixError.h"
#include "models/ParakeetLoadFailure.h"

#include <cerrno>
#include <deque>

using namespace Qt::Literals::StringLiterals;

namespace {

// Of each list of wrapped errors only the first ones are read.
constexpr std::size_t kWrappedListLimit = 4;
// Bounds the unwrapping of load failures nested in load failures.
constexpr int kLoadFailureUnwrapLimit = 8;

// Needles are compared case-sensitively with lowered text, so each entry here and in the next
// table must be lower case to match.
constexpr QStringView kOutOfSpaceMessages[] = {
    u"no space left", u"enospc", u"not enough space", u"insufficient space", u"out of space", u"disk is full",
    u"disk full",
};

constexpr QStringView kExecutionMessages[] = {
    u"unable to compute the asynchronous prediction",
    u"unable to compute the prediction",
    u"failed to build the model execution plan",
    u"e00002e2",
    u"anecompile",
    u"aneprogram",
    u"_anemodel",
    u"anedaemon",
    u"neural engine",
    u"e5rt",
};

constexpr QStringView kCoreMLDomain = u"com.apple.CoreML";

struct Pending {
    // Shares ownership, so the exception stays alive while it waits in the queue.
    std::exception_ptr error;
    int depth = 0;
};

// Records one error and queues what it wraps one level deeper. An exception that is not an Error
// gets its dynamic type name as domain and code 0, and ends its branch.
void appendFacts(const std::exception& error, int depth, int maximumDepth, QList<CoreMLErrorFacts>& facts,
                 std::deque<Pending>& queue) {
    const auto* ours = dynamic_cast<const Error*>(&error);
    CoreMLErrorFacts fact;
    fact.domain = ours ? ours->errorDomain() : dynamicTypeName(error);
    fact.code = ours ? ours->domainCode() : 0;
    fact.message = ours ? ours->userText() : QString::fromUtf8(error.what());
    if (depth == 0)
        fact.message += u' ' + QString::fromUtf8(error.what());
    if (ours) {
        const QString debug = ours->debugDescription();
        if (!debug.isEmpty())
            fact.message += u' ' + debug;
    }
    facts.append(fact);
    // The error at the last level is itself recorded, but its children are not queued. With a
    // maximum of 4 and five children per error, the list ends at 1 + 5 + 25 + 125 + 625 = 781
    // facts.
    if (!ours || depth >= maximumDepth)
        return;
    if (ours->underlyingError())
        queue.push_back({ours->underlyingError(), depth + 1});
    const std::vector<std::exception_ptr>& wrapped = ours->underlyingErrors();
    // Null entries are skipped but still use up one of the four places.
    for (std::size_t i = 0; i < wrapped.size() && i < kWrappedListLimit; ++i) {
        if (wrapped[i])
            queue.push_back({wrapped[i], depth + 1});
    }
}

bool containsAny(const QString& message, const auto& needles) {
    for (const QStringView needle : needles) {
        if (message.contains(needle))
            return true;
    }
    return false;
}

bool isOutOfSpace(const CoreMLErrorFacts& fact, const QString& lowered) {
    // EDQUOT stands where the Cocoa domain's out-of-space code would: the
    // user's quota is as full as a full disk.
    if (fact.domain == kPosixErrorDomain && (fact.code == ENOSPC || fact.code == EDQUOT))
        return true;
    return containsAny(lowered, kOutOfSpaceMessages);
}

// Some phrases suffice in any domain. The looser wording needs the Core ML domain too: "Failed to
// run prediction" counts there, while the same text from another domain does not.
bool isExecutionFailure(const CoreMLErrorFacts& fact, const QString& lowered) {
    if (containsAny(lowered, kExecutionMessages))
        return true;
    return fact.domain == kCoreMLDomain && lowered.contains(u"prediction"_s) &&
           (lowered.contains(u"unable"_s) || lowered.contains(u"failed"_s));
}

// The error a load failure stands for: what it wraps, through any nesting.
// `visit` sees it while the wrapped exception is alive.
template <typename Visit>
void withLoadFailureUnwrapped(const std::exception& error, Visit& visit, int level = 0) {
    const auto* failure = dynamic_cast<const ParakeetLoadFailure*>(&error);
    if (failure && level < kLoadFailureUnwrapLimit) {
        // The visit happens inside the callback because the wrapped exception is only known to be
        // alive there. If nothing could be read, or the nesting limit is reached, the load failure
        // itself is visited, so `visit` runs once either way.
        const bool unwrapped = visitError(failure->underlyingError(), [&](const std::exception& wrapped) {
            withLoadFailureUnwrapped(wrapped, visit, level + 1);
        });
        if (unwrapped)
            return;
    }
    visit(error);
}

} // namespace

QString coreMLErrorClassText(CoreMLErrorClass errorClass) {
    switch (errorClass) {
    case CoreMLErrorClass::coreMLExecution: return u"coreml_execution"_s;
    case CoreMLErrorClass::cancelled: return u"cancelled"_s;
    case CoreMLErrorClass::other: return u"other"_s;
    }
    // Reached only by a value outside the enumerators.
    return u"other"_s;
}

QList<CoreMLErrorFacts> CoreMLErrorFacts::collect(const std::exception& error, int maximumDepth) {
    QList<CoreMLErrorFacts> facts;
    std::deque<Pending> queue;
    appendFacts(error, 0, maximumDepth, facts, queue);
    while (!queue.empty()) {
        // Copied before the pop: a reference into the queue would dangle, and appendFacts pushes
        // to the same queue while the error is read.
        const Pending next = queue.front();
        queue.pop_front();
        const bool read = visitError(next.error, [&](const std::exception& wrapped) {
            appendFacts(wrapped, next.depth, maximumDepth, facts, queue);
        });
        // An unreadable error keeps its place in the list as a fact that matches no phrase.
        if (!read)
            facts.append({u"unknown"_s, 0, QString()});
    }
    return facts;
}

CoreMLErrorClass CoreMLErrorFacts::classify(const QList<CoreMLErrorFacts>& facts) {
    QStringList lowered;
    for (const CoreMLErrorFacts& fact : facts)
        lowered.append(fact.message.toLower());
    // Needs a full pass of its own before the execution pass. For a "neural engine" error that
    // wraps an ENOSPC error, a single combined loop would stop at the first fact and answer
    // coreMLExecution instead of other.
    for (qsizetype i = 0; i < facts.size(); ++i) {
        if (isOutOfSpace(facts[i], lowered[i]))
            return CoreMLErrorClass::other;
    }
    for (qsizetype i = 0; i < facts.size(); ++i) {
        if (isExecutionFailure(facts[i], lowered[i]))
            return CoreMLErrorClass::coreMLExecution;
    }
    return CoreMLErrorClass::other;
}

CoreMLErrorClass classifyCoreMLFailure(const std::exception& error) {
    CoreMLErrorClass result = CoreMLErrorClass::other;
    auto judge = [&result](const std::exception& judged) {
        // Tested on the unwrapped error itself, since classify never answers cancelled.
        if (dynamic_cast<const CancelledError*>(&judged))
            result = CoreMLErrorClass::cancelled;
        else
            result = CoreMLErrorFacts::classify(CoreMLErrorFacts::collect(judged, 4));
    };
    withLoadFailureUnwrapped(error, judge);
    return result;
}

QString errorDomainCode(const std::exception& error) {
    QString text;
    auto describe = [&text](const std::exception& judged) {
        // Comes before the Error cast so that a cancellation gets its fixed text whatever domain
        // and code it might carry.
        if (dynamic_cast<const CancelledError*>(&judged)) {
            text = u"CancellationError"_s;
            return;
        }
        const auto* ours = dynamic_cast<const Error*>(&judged);
        text = ours ? ours->errorDomain() + u'#' + QString::number(ours->domainCode())
                    : dynamicTypeName(judged) + u"#0"_s;
    };
    withLoadFailureUnwrapped(error, describe);
    return text;
}

CoreMLErrorClass classifyCoreMLFailure(const std::exception_ptr& error) {
    CoreMLErrorClass errorClass = CoreMLErrorClass::other;
    visitError(error, [&](const std::exception& held) { errorClass = classifyCoreMLFailure(held); });
    return errorClass;
}

QString errorDomainCode(const std::exception_ptr& error) {
    QString code = u"unknown#0"_s;
    visitError(error, [&](const std::exception& held) { code = errorDomainCode(held); });
    return code;
}
