#pragma once

#include "recognition/applespeech/AppleSpeechReservationLRU.h"
#include "recognition/applespeech/AppleSpeechReservationOps.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

class AppleSpeechLocaleResolutionLog;

// How the capability service reserves a locale when the system's limit is
// reached: give back the least recently used reservations nobody needs,
// retry, and put everything back when it still fails. These functions use
// only what they are given; the service hands in its order through hooks.

// The service's order as the evictor reaches it. All three run on the service.
struct AppleSpeechReservationHooks {
    std::function<QStringList()> loadLRU;
    std::function<QSet<QString>()> protectedLocales;
    // Applies the change and persists the order.
    std::function<void(const AppleSpeechReservationLRUMutation&)> mutateLRU;
};

struct AppleSpeechReservationResult {
    // What the system answered to the last reserve call.
    bool reserved = false;
    // Released to make room, in release order.
    QStringList evicted;
    bool operator==(const AppleSpeechReservationResult&) const = default;
};

// The domain and integer code of a failure as the system's error would give
// them; an error without a domain of its own gives its type's name and 0.
struct AppleSpeechSystemErrorCode {
    QString domain;
    qint64 code = 0;
    // "DOMAIN/CODE".
    QString text() const;
    // Too many locales reserved.
    bool isCapacityError() const;
};
AppleSpeechSystemErrorCode appleSpeechSystemErrorCode(const std::exception_ptr& error);

// Records the line in the log's events and prints "[Apple Speech] reservation: <line>".
void logReservationEvent(AppleSpeechLocaleResolutionLog& log, const QString& line);

// Reserves `identifier`, evicting unprotected locales when the system is at
// its limit. Throws AppleSpeechCapabilityError: installationFailed ("reserve
// DOMAIN/CODE") for another system error, reservationLimit when eviction does
// not help.
QCoro::Task<AppleSpeechReservationResult> reserveWithEviction(QString identifier, AppleSpeechReservationHooks hooks,
                                                              AppleSpeechReservationOps ops,
                                                              AppleSpeechLocaleResolutionLog& log);

// Reserves the evicted locales again, newest eviction first, putting each one
// that the system takes back at the oldest end; answers those, in that order.
QCoro::Task<QStringList>
restoreEvictedLocales(QStringList evicted, std::function<void(const AppleSpeechReservationLRUMutation&)> mutateLRU,
                      std::function<QCoro::Task<bool>(QString)> reserve);
