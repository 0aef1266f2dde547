#pragma once

#include "platform/instance/DesktopActionIds.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Runs a desktop action for a caller outside the program and calls `done`
// once: with true and the action's text (empty for the actions that give
// none), or with false and the failure's text for the user.
using DesktopActionDone = std::function<void(bool succeeded, const QString& text)>;
using DesktopActionRunner = std::function<void(DesktopAction action, DesktopActionDone done)>;

// One running instance per user and library. The primary serves requests
// from later launches (activate, open files, quit); a second launch hands its
// files over and exits. This stands in for reopen, the Dock menu and Open With.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SingleInstance() override = default;

    // Tries to become the primary instance; false when another process is.
    virtual bool claim() = 0;
    // From a second launch: asks the primary to open the files, or only to
    // come to the front when there are none. False when nobody answered.
    // The files are absolute file URIs (OpenedFileURIs.h), so that a name
    // that is no UTF-8 keeps its bytes; others are left out.
    virtual bool forwardToPrimary(const QStringList& fileURIs) = 0;
    // From a second launch: asks the primary to run a launcher action by its
    // id ("start-recording"). False when nobody answered.
    virtual bool forwardActionToPrimary(const QString& actionId) = 0;
    // The primary answers the desktop actions through `runner` wherever its
    // callers wait for an answer (the session bus). Nothing where there are
    // none.
    virtual void serveDesktopActions(DesktopActionRunner) {}
    // The primary stops serving later launches and takes away what it
    // served them from (its own socket, never another instance's). For the
    // ordered exit, which skips every destructor.
    virtual void stopServing() {}

    // Why the last forwardToPrimary returned false, as a short token for the
    // log ("no_answer"); never a path.
    const QString& forwardFailure() const { return m_forwardFailure; }

Q_SIGNALS:
    void activateRequested();
    // Absolute file URIs in the form of normalizedLocalFileURI.
    void openRequested(const QStringList& fileURIs);
    // ActivateAction("quit"): a quit request from outside, like any other.
    void quitRequested();
    // A launcher action handed over by a later launch, by its id as given:
    // the receiver runs the ones it knows.
    void actionRequested(const QString& actionId);

protected:
    void setForwardFailure(QString reason) { m_forwardFailure = std::move(reason); }

private:
    QString m_forwardFailure;
};
