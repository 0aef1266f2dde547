#pragma once

#include "state/statusbar/StatusBarControl.h"
#include "ui/statusbar/StatusBarController.h"

#include <memory>
#include <optional>

// The app-wide state's status-bar factory: the state makes its one
// controller during start-up, and the composition root attaches the
// controller's services first. Without them (a state made before the
// attachment) the null controller stands in. GUI thread.
class StatusBarControllerFactory final : public StatusBarFactory {
public:
    void attach(StatusBarController::Services services) { m_services.emplace(std::move(services)); }
    std::unique_ptr<StatusBarControl> create() override;

private:
    std::optional<StatusBarController::Services> m_services;
};
