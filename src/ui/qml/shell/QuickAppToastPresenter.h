#pragma once

#include "ui/shell/AppToastQueue.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QQmlEngine;
class QQuickWindow;

// A toast as a borderless, transparent, click-through window centred near
// the top of the primary screen's visible frame, faded out after its
// duration. Nothing is shown without a screen. GUI thread.
class QuickAppToastPresenter final : public QObject, public AppToastPresenter {
    Q_OBJECT
public:
    // `prepare` gives each toast window its appearance before it shows.
    QuickAppToastPresenter(QQmlEngine& engine, TimerSource& timers, std::function<void(QQuickWindow&)> prepare = {},
                           QObject* parent = nullptr);
    ~QuickAppToastPresenter() override;

    static constexpr int kFadeOutMilliseconds = 400;

    void presentToast(const QString& message, double durationSeconds) override;

    // The toast windows on screen, oldest first.
    std::vector<QQuickWindow*> windows() const;

private:
    struct Shown {
        std::unique_ptr<QQuickWindow> window;
        std::unique_ptr<TimerSource::Timer> dismissal;
    };

    void fadeOut(Shown* shown);

    QQmlEngine& m_engine;
    TimerSource& m_timers;
    std::function<void(QQuickWindow&)> m_prepare;
    std::vector<std::unique_ptr<Shown>> m_shown;
};
