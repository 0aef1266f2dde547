#pragma once

#include "core/Error.h"

#include <QString>

// Starting the application at login. On Linux this is an XDG autostart entry.
class LoginItemService {
public:
    enum class Status { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };
    virtual ~LoginItemService() = default;
    // May be called off the GUI thread.
    virtual Status status() const = 0;
    // Throw LoginItemError when the change could not be made.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

class LoginItemError final : public Error {
public:
    explicit LoginItemError(QString description)
        : Error(QStringLiteral("login_item_failed"), description, description) {}
};
