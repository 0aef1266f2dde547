#pragma once

#include "models/VirevidModel.h"

#include <QCoro/QCoroTask>

// Model loads and switches as the shell starts them. Each load returns at once
// and finishes in the background with its own time-outs and breakers. The
// dispatch subsystem implements it; the null logs each request.
class ModelLifecycle {
public:
    virtual ~ModelLifecycle() = default;
    virtual void loadVirevidModel() = 0;
    virtual void loadParakeetModel(bool forFallback) = 0;
    virtual void loadSenseVoiceModel() = 0;
    virtual void loadQwen3ASRModel(bool restart) = 0;
    virtual void refreshAppleSpeechCapability(bool isActiveBackend) = 0;
    virtual void prewarmRecorder(bool useAUHALRecorder) = 0;
    virtual QCoro::Task<> changeModel(VirevidModel model) = 0;
};

class NullModelLifecycle final : public ModelLifecycle {
public:
    void loadVirevidModel() override { unavailable(u"loadVirevidModel"); }
    void loadParakeetModel(bool) override { unavailable(u"loadParakeetModel"); }
    void loadSenseVoiceModel() override { unavailable(u"loadSenseVoiceModel"); }
    void loadQwen3ASRModel(bool) override { unavailable(u"loadQwen3ASRModel"); }
    void refreshAppleSpeechCapability(bool) override { unavailable(u"refreshAppleSpeechCapability"); }
    void prewarmRecorder(bool) override { unavailable(u"prewarmRecorder"); }
    QCoro::Task<> changeModel(VirevidModel) override;

private:
    static void unavailable(QStringView operation);
};
