#pragma once

#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechLocaleResolutionLog.h"

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/speech/FakeSpeechAssetInventory.h"
#include "fakes/platform/speech/FakeSystemSpeechLocales.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <ostream>

inline void PrintTo(const AppleSpeechCapabilitySnapshot& s, std::ostream* os) {
    *os << "{" << appleSpeechCapabilityReasonRawText(s.reason).toStdString() << ", "
        << s.requestedLocaleIdentifier.toStdString() << ", "
        << (s.resolvedLocaleIdentifier ? s.resolvedLocaleIdentifier->toStdString() : "none") << ", "
        << appleSpeechAssetStateRawText(s.assetState).toStdString() << ", "
        << (s.diagnosticMessage ? s.diagnosticMessage->toStdString() : "none") << "}";
}

inline void PrintTo(const AppleSpeechReservationResult& r, std::ostream* os) {
    *os << "(" << (r.reserved ? "true" : "false") << ", [" << r.evicted.join(QStringLiteral(", ")).toStdString()
        << "])";
}

inline void PrintTo(const AppleSpeechCapabilityError& e, std::ostream* os) {
    *os << e.logDetail().toStdString();
}

// A coroutine started without waiting for it, so that a test can interleave
// others with it; its outcome is read once it is done.
template <typename T>
struct StartedTask {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

namespace appleSpeechFixture_detail {
template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<StartedTask<T>> started) {
    try {
        started->value.emplace(co_await std::move(task));
    } catch (...) {
        started->error = std::current_exception();
    }
    started->done = true;
}
} // namespace appleSpeechFixture_detail

template <typename T>
std::shared_ptr<StartedTask<T>> startTask(QCoro::Task<T> task) {
    auto started = std::make_shared<StartedTask<T>>();
    appleSpeechFixture_detail::drive(std::move(task), started);
    return started;
}

// The capability error a task threw; fails the test when it threw none.
template <typename T>
std::optional<AppleSpeechCapabilityError> capabilityErrorOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const AppleSpeechCapabilityError& error) {
        return error;
    }
    ADD_FAILURE() << "no AppleSpeechCapabilityError";
    return std::nullopt;
}

template <typename T>
std::optional<AppleSpeechCapabilityError> capabilityErrorOf(const StartedTask<T>& started) {
    try {
        if (started.error)
            std::rethrow_exception(started.error);
    } catch (const AppleSpeechCapabilityError& error) {
        return error;
    }
    ADD_FAILURE() << "no AppleSpeechCapabilityError";
    return std::nullopt;
}

// The service over fakes: the system offers the locales of `locales`, the
// inventory answers what the test scripts, and time moves with `clock`.
// The service is made on first use, so a test can seed the settings first.
struct AppleSpeechServiceFixture {
    FakeSystemSpeechLocales locales;
    FakeSpeechAssetInventory inventory;
    FakeOsFeatures os;
    FakeSettingsStore settings;
    FakeClock clock;
    AppleSpeechLocaleResolutionLog log{clock};
    AppleSpeechSystemLanguages system{{QStringLiteral("en-US")}, QStringLiteral("en_US"), std::nullopt};
    std::optional<AppleSpeechReservationOps> ops;

    AppleSpeechCapabilityService& service() {
        if (!m_service) {
            m_service = std::make_unique<AppleSpeechCapabilityService>(
                locales, inventory, os, settings, clock, [this] { return system; }, ops, log);
        }
        return *m_service;
    }

    // Supported and installed as given; the inventory reports the installed
    // ones as installed and the others as downloadable.
    void offer(const QStringList& supported, const QStringList& installed = {}) {
        locales.supported = supported;
        locales.installed = installed;
        for (const QString& locale : supported)
            inventory.statuses.insert(locale, installed.contains(locale) ? SpeechAssetStatus::installed
                                                                          : SpeechAssetStatus::supported);
    }

    // As at the end of the process, also with requests still in flight;
    // those must not be resumed afterwards.
    void destroyService() { m_service.reset(); }

    // Runs posted resumptions until `done` holds.
    static bool settle(const std::function<bool()>& done) { return spinUntil(done); }

private:
    std::unique_ptr<AppleSpeechCapabilityService> m_service;
};
