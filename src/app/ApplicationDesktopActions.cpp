#include "app/ApplicationDesktopActions.h"

#include "core/Error.h"
#include "core/Log.h"
#include "state/VirevidState.h"
#include "state/statusbar/LastTranscriptionClipboard.h"
#include "ui/shell/AppToastQueue.h"

#include <QPointer>

#include <exception>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kDesktopActionsTag = u"DesktopActions";

QCoro::Task<> runReporting(DesktopAction action, IntentContext context, DesktopActionDone done) {
    try {
        QCoro::Task<QString> run = runDesktopAction(action, std::move(context));
        const QString text = co_await std::move(run);
        done(true, text);
    } catch (const Error& error) {
        done(false, error.userText());
    } catch (const std::exception& error) {
        done(false, QString::fromUtf8(error.what()));
    }
}

} // namespace

ApplicationDesktopActions::ApplicationDesktopActions(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

IntentContext ApplicationDesktopActions::context() const {
    IntentContext context;
    context.recordingControl = m_services.recordingControl;
    const auto state = m_services.state;
    context.hasAppState = [state] { return state() != nullptr; };
    context.isInitializationCompleted = [state] {
        const VirevidState* live = state();
        return live && live->isInitializationCompleted();
    };
    context.latestTranscriptionText = [state]() -> std::optional<QString> {
        const VirevidState* live = state();
        if (!live)
            return std::nullopt;
        return LastTranscriptionClipboard::latestTranscriptionText(*live);
    };
    context.clock = m_services.clock;
    context.timers = m_services.timers;
    return context;
}

void ApplicationDesktopActions::serve(SingleInstance& instance) {
    QPointer<ApplicationDesktopActions> self(this);
    instance.serveDesktopActions([self](DesktopAction action, DesktopActionDone done) {
        if (!self) {
            done(false, QString());
            return;
        }
        self->run(action, std::move(done));
    });
    connect(&instance, &SingleInstance::actionRequested, this, &ApplicationDesktopActions::runLauncherAction);
}

void ApplicationDesktopActions::run(DesktopAction action, DesktopActionDone done) {
    // Detached: the task ends when the action does and reports through done.
    runReporting(action, context(), std::move(done));
}

void ApplicationDesktopActions::runLauncherAction(const QString& actionId) {
    const std::optional<DesktopAction> action = desktopActionFromId(actionId);
    if (!action || *action == DesktopAction::getLatestTranscript) {
        logLine(kDesktopActionsTag, u"ignored an unknown launcher action"_s);
        return;
    }
    VirevidState* state = m_services.state ? m_services.state() : nullptr;
    if (!state) {
        start(*action);
        return;
    }
    QPointer<ApplicationDesktopActions> self(this);
    const DesktopAction chosen = *action;
    state->afterInitialization([self, chosen] {
        if (self)
            self->start(chosen);
    });
}

void ApplicationDesktopActions::start(DesktopAction action) {
    logLine(kDesktopActionsTag, u"launcher action=%1"_s.arg(desktopActionId(action)));
    QPointer<ApplicationDesktopActions> self(this);
    run(action, [self, action](bool succeeded, const QString& text) {
        if (succeeded || !self)
            return;
        logLine(kDesktopActionsTag, u"launcher action=%1 failed"_s.arg(desktopActionId(action)));
        AppToastQueue* toasts = self->m_services.toasts ? self->m_services.toasts() : nullptr;
        if (toasts && !text.isEmpty())
            toasts->showToast(text, kFailureToastSeconds);
    });
}
