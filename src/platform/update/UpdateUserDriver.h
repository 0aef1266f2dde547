#pragma once

#include <QtGlobal>

#include <functional>

class Error;
struct AppcastItem;

// How far a found update already is on this machine.
enum class UserUpdateStage {
    notDownloaded,
    // A verified package of this very update waits in the update folder;
    // installing it needs only the go-ahead. (Nothing is downloaded in the
    // background, so there is no stage between the two.)
    installing,
};

enum class UpdateReply { install, dismiss };

// What the updater tells the user interface, and the answers it waits for.
// The updater calls it on the GUI thread; a reply or an acknowledgement may
// come at once or later, and exactly once.
class UpdateUserDriver {
public:
    using Reply = std::function<void(UpdateReply)>;
    using Acknowledgement = std::function<void()>;

    virtual ~UpdateUserDriver() = default;
    // The running check was asked for by the user.
    virtual void showUserInitiatedUpdateCheck() = 0;
    // Install downloads the package when it is not staged yet, or installs it.
    virtual void showUpdateFound(const AppcastItem& item, UserUpdateStage stage, Reply reply) = 0;
    virtual void showUpdateNotFound(Acknowledgement acknowledgement) = 0;
    virtual void showUpdaterError(const Error& error, Acknowledgement acknowledgement) = 0;
    virtual void showDownloadInitiated() = 0;
    virtual void showDownloadDidReceiveExpectedContentLength(quint64 length) = 0;
    virtual void showDownloadDidReceiveData(quint64 length) = 0;
    // The complete package is being checked (a single-file package has
    // nothing to unpack; the check takes that step's place).
    virtual void showDownloadDidStartExtractingUpdate() = 0;
    // The package is verified and staged; install hands it to the desktop.
    virtual void showReadyToInstallAndRelaunch(Reply reply) = 0;
    virtual void showInstallingUpdate() = 0;
    // The session ended because the user, or the driver, declined.
    virtual void dismissUpdateInstallation() = 0;
};
