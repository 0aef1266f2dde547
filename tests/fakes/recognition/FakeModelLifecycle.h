/*
 * Turns each lifecycle request into one line of text; no engine is touched and no model is loaded.
 * Arguments become part of the line, so a test reading calls() can check the values as well as the
 * order of the requests.
 */
#pragma once

#include "fakes/CallRecorder.h"
#include "recognition/ModelLifecycle.h"

// Records every load and switch as "models.<operation>(<arguments>)" in its
// own list and in the shared recorder when one is given.
class FakeModelLifecycle final : public ModelLifecycle {
public:
    explicit FakeModelLifecycle(CallRecorder* recorder = nullptr) : m_log(recorder) {}

    void loadVirevidModel() override { m_log.note(QStringLiteral("models.loadVirevidModel")); }
    void loadParakeetModel(bool forFallback) override {
        m_log.note(QStringLiteral("models.loadParakeetModel(%1)").arg(flag(forFallback)));
    }
    void loadSenseVoiceModel() override { m_log.note(QStringLiteral("models.loadSenseVoiceModel")); }
    void loadQwen3ASRModel(bool restart) override {
        m_log.note(QStringLiteral("models.loadQwen3ASRModel(%1)").arg(flag(restart)));
    }
    void refreshAppleSpeechCapability(bool isActiveBackend) override {
        m_log.note(QStringLiteral("models.refreshAppleSpeechCapability(%1)").arg(flag(isActiveBackend)));
    }
    void prewarmRecorder(bool useAUHALRecorder) override {
        m_log.note(QStringLiteral("models.prewarmRecorder(%1)").arg(flag(useAUHALRecorder)));
    }
    QCoro::Task<> changeModel(VirevidModel model) override;

    QStringList calls() const { return m_log.calls(); }

private:
    // Spells a boolean as a word, so loadParakeetModel(true) is noted as
    // "models.loadParakeetModel(true)". A change here alters the line of each operation that takes
    // a flag.
    static QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

    CallLog m_log;
};
