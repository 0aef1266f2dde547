#pragma once

#include "StateSystemSpeech.h"
#include "core/OneShotResult.h"
#include "platform/speech/SystemSpeechLocales.h"
#include "state/VirevidState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QObject>

#include <deque>
#include <memory>

// The fake locales with answers the test can hold: while `hold` is set, each
// question about the supported locales waits until the test lets it go, so
// that a capability refresh can be caught at its first wait and overtaken.
class HoldingSpeechLocales final : public SystemSpeechLocales {
public:
    explicit HoldingSpeechLocales(FakeSystemSpeechLocales& inner) : m_inner(inner) {}

    bool isAvailable() const override { return m_inner.isAvailable(); }
    QCoro::Task<QStringList> supportedLocales() override;
    QCoro::Task<QStringList> installedLocales() override { return m_inner.installedLocales(); }
    QCoro::Task<std::optional<QString>> supportedLocaleEquivalent(QString identifier) override {
        return m_inner.supportedLocaleEquivalent(std::move(identifier));
    }

    // Lets the oldest held question go on.
    void releaseOldest() {
        if (held.empty())
            return;
        const std::shared_ptr<OneShotResult<void>> gate = held.front();
        held.pop_front();
        gate->resolve();
    }
    void releaseAll() {
        while (!held.empty())
            releaseOldest();
    }

    bool hold = false;
    std::deque<std::shared_ptr<OneShotResult<void>>> held;

private:
    FakeSystemSpeechLocales& m_inner;
};

// A state whose system speech backend is the real capability service (over
// holdable locales) and engine on the fake layers. US English is supported
// and installed unless the test offers otherwise; the active backend is the
// system speech backend unless the test seeds another before make().
struct SystemSpeechCapabilityScene {
    SystemSpeechCapabilityScene() { speech.offer({QStringLiteral("en_US")}, {QStringLiteral("en_US")}); }
    ~SystemSpeechCapabilityScene() {
        // Held questions go on so that no coroutine of the service is left
        // waiting as the state and the fakes go.
        locales.hold = false;
        locales.releaseAll();
        state.reset();
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
    }

    void make(const QString& backend = QStringLiteral("appleSpeechTranscriber")) {
        if (!harness.settings.contains(QStringLiteral("activeASRBackend")))
            harness.settings.seed(QStringLiteral("activeASRBackend"), backend);
        service = std::make_shared<AppleSpeechCapabilityService>(
            locales, speech.inventory, harness.osFeatures, harness.settings, harness.clock,
            [this] { return speech.system; }, std::nullopt, speech.log);
        VirevidStateServices services = harness.services();
        services.appleSpeechCapabilityService = service;
        services.appleSpeechEngine = speech.engine();
        state = std::make_unique<VirevidState>(services, true);
    }

    // A snapshot of the locale as the stop re-probe or a run would store it.
    void storeObserved(const QString& locale, AppleSpeechAssetState asset, AppleSpeechCapabilityReason reason) {
        AppleSpeechCapabilitySnapshot snapshot;
        snapshot.reason = reason;
        snapshot.requestedLocaleIdentifier = locale;
        snapshot.resolvedLocaleIdentifier = locale;
        snapshot.assetState = asset;
        state->systemSpeech().storeAppleSpeechCapability(snapshot);
        state->systemSpeech().recordAppleSpeechAssetState();
    }

    LogCapture log;
    StateHarness harness;
    FakeSystemSpeech speech{harness};
    HoldingSpeechLocales locales{speech.locales};
    std::shared_ptr<AppleSpeechCapabilityService> service;
    std::unique_ptr<VirevidState> state;
};
