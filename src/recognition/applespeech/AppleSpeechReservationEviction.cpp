/*
 * Reserves a speech locale and, when the system reports its limit, frees places by releasing the
 * oldest unprotected reservations one at a time, retrying after each release. The order of use
 * belongs to the caller: it is read and changed only through the hooks, while the ops talk to the
 * system. Errors are first reduced to a domain and code, which decide whether eviction can help at
 * all. If the retries fail, the released locales are reserved again before the failure is thrown.
 * Eviction steps and failures go to the resolution log and the general log.
 */
#include "recognition/applespeech/AppleSpeechReservationEviction.h"

#include "core/Error.h"
#include "core/Log.h"
#include "platform/speech/SpeechAssetError.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/applespeech/AppleSpeechLocaleResolutionLog.h"

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

AppleSpeechCapabilityError reserveFailure(const AppleSpeechSystemErrorCode& code) {
    return AppleSpeechCapabilityError(AppleSpeechCapabilityError::Kind::installationFailed,
                                      u"reserve "_s + code.text());
}

} // namespace

QString AppleSpeechSystemErrorCode::text() const {
    return domain + u'/' + QString::number(code);
}

// The domain is compared as well as the number, because the same number in another domain means a
// different error.
bool AppleSpeechSystemErrorCode::isCapacityError() const {
    return domain == SpeechAssetError::speechErrorDomain() && code == SpeechAssetError::kTooManyAssetLocalesAllocated;
}

AppleSpeechSystemErrorCode appleSpeechSystemErrorCode(const std::exception_ptr& error) {
    // This starting value is the answer when visitError does not run the visitor.
    AppleSpeechSystemErrorCode code{u"unknown"_s, 0};
    visitError(error, [&](const std::exception& held) {
        if (const auto* own = dynamic_cast<const Error*>(&held))
            code = {own->errorDomain(), own->domainCode()};
        else
            code = {dynamicTypeName(held), 0};
    });
    return code;
}

void logReservationEvent(AppleSpeechLocaleResolutionLog& log, const QString& line) {
    log.recordEviction(line);
    logLine(u"Apple Speech", u"reservation: "_s + line);
}

// The parameters taken by value live in the coroutine frame and survive each suspension. The log
// is only a reference, so it must outlive the task.
QCoro::Task<AppleSpeechReservationResult> reserveWithEviction(QString identifier, AppleSpeechReservationHooks hooks,
                                                              AppleSpeechReservationOps ops,
                                                              AppleSpeechLocaleResolutionLog& log) {
    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and the eviction below has to await.
    std::exception_ptr firstError;
    try {
        auto reserving = ops.reserve(identifier);
        // Only a throw leads to eviction. An answer of false is passed on in the result as it is.
        const bool reserved = co_await std::move(reserving);
        hooks.mutateLRU(AppleSpeechReservationLRUMutation::touch(identifier));
        co_return AppleSpeechReservationResult{reserved, {}};
    } catch (...) {
        firstError = std::current_exception();
    }

    const AppleSpeechSystemErrorCode firstCode = appleSpeechSystemErrorCode(firstError);
    // Releasing other locales can only cure a full system, so another error ends the attempt
    // before anything is given up.
    if (!firstCode.isCapacityError()) {
        logReservationEvent(log, u"target=%1 reserve=failed error=%2 evicted=[]"_s.arg(identifier, firstCode.text()));
        throw reserveFailure(firstCode);
    }

    const QStringList systemReserved = co_await ops.systemReserved();
    const int capacity = ops.capacity();
    // Aligning the order with the system first drops entries it no longer holds, which would be
    // useless victims, and adds reservations the order did not know, so that they can be evicted
    // too.
    hooks.mutateLRU(AppleSpeechReservationLRUMutation::reconcile(systemReserved));
    // One more than the system is over its limit frees exactly one place.
    const qsizetype needed = std::max<qsizetype>(0, systemReserved.size() - std::max(capacity, 0));
    QStringList evicted;
    // A locale whose release is refused stays in the order. Without this set it would be picked
    // again each round and the loop would not end.
    QSet<QString> tried;
    // Eviction only ends by finding no cure; the default covers a loop that
    // could not start.
    AppleSpeechCapabilityError failure(AppleSpeechCapabilityError::Kind::reservationLimit);

    // Counts successful releases only. With 5 locales held and a limit of 5, needed is 0 and one
    // release is allowed; with 6 held, needed is 1 and two are allowed.
    while (evicted.size() <= needed) {
        // The order and the protected set are read again each round, since the service may have
        // changed them while this coroutine was suspended. The target is excluded too, so it is
        // never released to make room for itself.
        const QStringList order = hooks.loadLRU();
        QSet<QString> excluded = hooks.protectedLocales();
        excluded.insert(identifier);
        excluded.unite(tried);
        AppleSpeechReservationLRU loaded;
        loaded.order = order;
        const std::optional<QString> victim = loaded.firstEvictable(excluded);
        if (!victim) {
            logReservationEvent(log, u"target=%1 victim=none reason=all_protected lru=%2 capacity=%3"_s.arg(
                                         identifier, appleSpeechListText(order), QString::number(capacity)));
            failure = AppleSpeechCapabilityError(AppleSpeechCapabilityError::Kind::reservationLimit);
            break;
        }
        tried.insert(*victim);
        auto releasing = ops.release(*victim);
        const bool released = co_await std::move(releasing);
        // The reserved count was taken before the first release and the order before this one, so
        // the line shows the victim still in its place.
        logReservationEvent(log, u"target=%1 victim=%2 reason=capacity_full released=%3 reserved=%4 lru=%5 "
                                 u"capacity=%6"_s.arg(identifier, *victim, released ? u"true"_s : u"false"_s,
                                                      QString::number(systemReserved.size()),
                                                      appleSpeechListText(order), QString::number(capacity)));
        // A refused release frees no place, so the retry is skipped and the next candidate is
        // tried.
        if (!released)
            continue;
        // Recorded before the retry, so that the order already matches the system if the retry
        // fails.
        hooks.mutateLRU(AppleSpeechReservationLRUMutation::remove(*victim));
        evicted.append(*victim);

        std::exception_ptr retryError;
        try {
            auto reserving = ops.reserve(identifier);
            const bool reserved = co_await std::move(reserving);
            hooks.mutateLRU(AppleSpeechReservationLRUMutation::touch(identifier));
            co_return AppleSpeechReservationResult{reserved, evicted};
        } catch (...) {
            retryError = std::current_exception();
        }
        const AppleSpeechSystemErrorCode retryCode = appleSpeechSystemErrorCode(retryError);
        // A different error on the retry will not be cured by more releases, so the loop stops and
        // this error is reported instead of the limit.
        if (!retryCode.isCapacityError()) {
            failure = reserveFailure(retryCode);
            break;
        }
        if (needed < evicted.size()) {
            failure = AppleSpeechCapabilityError(AppleSpeechCapabilityError::Kind::reservationLimit);
            break;
        }
    }

    // Reached only on failure, since success returns from inside the loop. With nothing evicted
    // this reserves nothing, but the closing event is still logged.
    auto restoring = restoreEvictedLocales(evicted, hooks.mutateLRU, ops.reserve);
    const QStringList restored = co_await std::move(restoring);
    logReservationEvent(log, u"target=%1 reason=reserve_failed_after_eviction evicted=%2 restored=%3"_s.arg(
                                 identifier, appleSpeechListText(evicted), appleSpeechListText(restored)));
    throw failure;
}

QCoro::Task<QStringList>
restoreEvictedLocales(QStringList evicted, std::function<void(const AppleSpeechReservationLRUMutation&)> mutateLRU,
                      std::function<QCoro::Task<bool>(QString)> reserve) {
    QStringList restored;
    // Walking backwards rebuilds the old order, because each locale goes to the front. With A, B,
    // C in the order and A then B evicted, C is left; B gives B, C and then A gives A, B, C. The
    // answer lists B, A.
    for (auto it = evicted.crbegin(); it != evicted.crend(); ++it) {
        const QString locale = *it;
        bool taken = false;
        try {
            auto reserving = reserve(locale);
            co_await std::move(reserving);
            taken = true;
        } catch (...) {
            // A locale the system will not take back stays released.
        }
        // One failed locale does not stop the rest from being restored.
        if (!taken)
            continue;
        mutateLRU(AppleSpeechReservationLRUMutation::moveToFront(locale));
        restored.append(locale);
    }
    co_return restored;
}
