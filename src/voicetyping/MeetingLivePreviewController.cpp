#include "voicetyping/MeetingLivePreviewController.h"

using namespace Qt::Literals::StringLiterals;

namespace {

class DiscardingTap final : public MeetingLivePreviewController::Tap {
public:
    void append(MeetingAudioStream, const std::vector<float>&) override {}
};

class NullMeetingLivePreviewController final : public MeetingLivePreviewController {
public:
    explicit NullMeetingLivePreviewController(Parameters parameters) : m_parameters(std::move(parameters)) {}

    const Board& board() const override { return m_board; }
    Stats stats() const override { return m_stats; }
    std::optional<QString> disabledReason() const override { return m_disabledReason; }
    std::shared_ptr<Tap> tap() const override { return m_tap; }

    void start(bool) override {
        if (!m_stopped)
            m_started = true;
    }

    QCoro::Task<> tick() override {
        if (!m_started || m_stopped || m_disabledReason)
            co_return;
        if (m_parameters.isRecording && !m_parameters.isRecording())
            m_disabledReason = u"not recording"_s;
        else if (m_parameters.engine.expired())
            m_disabledReason = u"engine gone"_s;
        else
            ++m_stats.skippedRounds;
    }

    void stop(const QString&) override { m_stopped = true; }

private:
    Parameters m_parameters;
    Board m_board;
    Stats m_stats;
    std::optional<QString> m_disabledReason;
    std::shared_ptr<Tap> m_tap = std::make_shared<DiscardingTap>();
    bool m_started = false;
    bool m_stopped = false;
};

} // namespace

std::shared_ptr<MeetingLivePreviewController> makeNullMeetingLivePreviewController(
    MeetingLivePreviewController::Parameters parameters) {
    return std::make_shared<NullMeetingLivePreviewController>(std::move(parameters));
}
