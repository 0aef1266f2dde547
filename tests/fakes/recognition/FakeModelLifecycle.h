#pragma once

#include "recognition/ModelLifecycle.h"

#include <QStringList>

// Records every load and switch as "models.<operation>(<arguments>)" in its
// own list and in a shared call list when one is given.
class FakeModelLifecycle final : public ModelLifecycle {
public:
    explicit FakeModelLifecycle(QStringList* sharedCalls = nullptr) : m_shared(sharedCalls) {}

    void loadVirevidModel() override { note(QStringLiteral("models.loadVirevidModel")); }
    void loadParakeetModel(bool forFallback) override {
        note(QStringLiteral("models.loadParakeetModel(%1)").arg(flag(forFallback)));
    }
    void loadSenseVoiceModel() override { note(QStringLiteral("models.loadSenseVoiceModel")); }
    void loadQwen3ASRModel(bool restart) override {
        note(QStringLiteral("models.loadQwen3ASRModel(%1)").arg(flag(restart)));
    }
    void refreshAppleSpeechCapability(bool isActiveBackend) override {
        note(QStringLiteral("models.refreshAppleSpeechCapability(%1)").arg(flag(isActiveBackend)));
    }
    void prewarmRecorder(bool useAUHALRecorder) override {
        note(QStringLiteral("models.prewarmRecorder(%1)").arg(flag(useAUHALRecorder)));
    }
    QCoro::Task<> changeModel(VirevidModel model) override {
        note(QStringLiteral("models.changeModel(%1)").arg(virevidModelFileStem(model)));
        co_return;
    }

    QStringList calls() const { return m_calls; }

private:
    static QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    void note(const QString& call) {
        m_calls.append(call);
        if (m_shared)
            m_shared->append(call);
    }

    QStringList* m_shared = nullptr;
    QStringList m_calls;
};
