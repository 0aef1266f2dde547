#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

class OsFeatures;
class SpeechAssetInventory;

// The four calls through which the capability service changes and reads the
// system's locale reservations; tests may hand in their own.
struct AppleSpeechReservationOps {
    // True when the locale is now reserved; throws the system's error.
    std::function<QCoro::Task<bool>(QString)> reserve;
    std::function<QCoro::Task<bool>(QString)> release;
    // In the system's order.
    std::function<QCoro::Task<QStringList>()> systemReserved;
    std::function<int()> capacity;

    // The asset inventory's calls where the system speech analyser exists;
    // elsewhere neutral answers (false, nothing reserved, no capacity).
    static AppleSpeechReservationOps system(SpeechAssetInventory& inventory, const OsFeatures& os);
};
