/*
 * Gives each toast a window and a dismissal timer of its own, so several can be up at once, at the
 * same place. An entry lives in the list from the moment its window shows until its fade ends. The
 * timer starts the fade, and the end of the fade hides the window and removes the entry, which is
 * identified by its address throughout.
 */
#include "QuickAppToastPresenter.h"

#include "core/Log.h"
#include "platform/windows/QuickWindowCreation.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QQuickItem>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

QuickAppToastPresenter::QuickAppToastPresenter(QQmlEngine& engine, TimerSource& timers,
                                               std::function<void(QQuickWindow&)> prepare, QObject* parent)
    : QObject(parent), m_engine(engine), m_timers(timers), m_prepare(std::move(prepare)) {}

// Defined here, where QQuickWindow is a complete type, as deleting the owned windows requires.
QuickAppToastPresenter::~QuickAppToastPresenter() = default;

// The pointers stay owned by the presenter; a toast that is fading out still counts.
std::vector<QQuickWindow*> QuickAppToastPresenter::windows() const {
    std::vector<QQuickWindow*> open;
    for (const std::unique_ptr<Shown>& shown : m_shown)
        open.push_back(shown->window.get());
    return open;
}

void QuickAppToastPresenter::presentToast(const QString& message, double durationSeconds) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    CreatedQuickWindow created = createQuickWindow(m_engine, QUrl(u"qrc:/Murmurscribe/Ui/shell/AppToastWindow.qml"_s),
                                                   {{u"message"_s, message}});
    if (!created.window) {
        logLine(u"Windows", u"cannot create the toast: "_s + created.error);
        return;
    }
    QQuickWindow* window = created.window.get();
    auto shown = std::make_unique<Shown>();
    shown->window = std::move(created.window);
    if (m_prepare)
        m_prepare(*window);

    // The visible toast is centred and 24 px below the top of the frame; the
    // window around it is larger by its padding.
    const QRect frame = screen->availableGeometry();
    // With a frame at 0, 0 whose centre is x = 959, a toast 300 wide and padding of 20 at the side
    // and 16 on top, the window goes to 789, 8 and the toast appears at 809, 24.
    const int padTop = window->property("padTop").toInt();
    const int padSide = window->property("padSide").toInt();
    const int toastWidth = std::lround(window->property("toastWidth").toReal());
    window->setPosition(frame.center().x() - toastWidth / 2 - padSide, frame.top() + 24 - padTop);
    window->show();

    Shown* raw = shown.get();
    // The raw pointer survives growth of the list, which moves the owning pointers but not the
    // entries.
    raw->dismissal = m_timers.singleShot(std::chrono::milliseconds(std::llround(durationSeconds * 1000.0)), this,
                                         [this, raw] { fadeOut(raw); });
    m_shown.push_back(std::move(shown));
}

void QuickAppToastPresenter::fadeOut(Shown* shown) {
    // No start value is set, so the fade begins at the current opacity.
    auto* fade = new QPropertyAnimation(shown->window->contentItem(), "opacity", this);
    fade->setDuration(kFadeOutMilliseconds);
    fade->setEndValue(0.0);
    connect(fade, &QAbstractAnimation::finished, this, [this, shown] {
        const auto found = std::find_if(m_shown.begin(), m_shown.end(),
                                        [shown](const std::unique_ptr<Shown>& candidate) { return candidate.get() == shown; });
        if (found == m_shown.end())
            return;
        (*found)->window->hide();
        // The animation that calls here is a child of this presenter; the
        // window and its items go on a later turn.
        (*found)->window.release()->deleteLater();
        // The window was released first, as erasing the entry would otherwise delete it at once.
        m_shown.erase(found);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
