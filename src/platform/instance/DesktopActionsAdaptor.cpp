/*
 * Turns each D-Bus call into a DesktopAction for the runner and answers the caller when the runner
 * reports back. The slots differ just in the action and in whether a successful reply carries
 * text; run() starts the action and its callback sends the reply.
 */
#include "platform/instance/DesktopActionsAdaptor.h"

DesktopActionsAdaptor::DesktopActionsAdaptor(QObject* object, QDBusConnection connection, DesktopActionRunner runner)
    : QDBusAbstractAdaptor(object), m_connection(std::move(connection)), m_runner(std::move(runner)) {}

void DesktopActionsAdaptor::run(DesktopAction action, const QDBusMessage& message, bool repliesWithText) {
    // Set before the runner starts, so it holds even if the callback comes at once; otherwise Qt
    // would send its own reply when the slot returns.
    message.setDelayedReply(true);
    // The connection and the message by value: the reply may go out long
    // after this call, and after the adaptor is gone.
    m_runner(action, [connection = m_connection, message, repliesWithText](bool succeeded, const QString& text) {
        QDBusMessage reply;
        if (!succeeded)
            reply = message.createErrorReply(failedErrorName(), text);
        else if (repliesWithText)
            reply = message.createReply(text);
        else
            reply = message.createReply();
        QDBusConnection(connection).send(reply);
    });
}

void DesktopActionsAdaptor::StartRecording(const QDBusMessage& message) {
    run(DesktopAction::startRecording, message, false);
}

QString DesktopActionsAdaptor::StopRecording(const QDBusMessage& message) {
    run(DesktopAction::stopRecording, message, true);
    // Not sent, as the reply is delayed; the return type gives the method its string result in the
    // D-Bus signature.
    return {};
}

void DesktopActionsAdaptor::StartMeetingRecording(const QDBusMessage& message) {
    run(DesktopAction::startMeetingRecording, message, false);
}

void DesktopActionsAdaptor::StopMeetingRecording(const QDBusMessage& message) {
    run(DesktopAction::stopMeetingRecording, message, false);
}

QString DesktopActionsAdaptor::GetLatestTranscript(const QDBusMessage& message) {
    run(DesktopAction::getLatestTranscript, message, true);
    return {};
}
