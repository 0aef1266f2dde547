/*
 * Parks a supported-locales question at a gate while holding is on.
 */
#include "SystemSpeechCapabilityScene.h"

QCoro::Task<QStringList> HoldingSpeechLocales::supportedLocales() {
    if (hold) {
        auto gate = std::make_shared<OneShotResult<void>>();
        held.push_back(gate);
        QObject anchor;
        co_await gate->wait(anchor);
    }
    // The inner locales are asked after release, not when the question arrived.
    QCoro::Task<QStringList> asking = m_inner.supportedLocales();
    const QStringList answer = co_await std::move(asking);
    co_return answer;
}
