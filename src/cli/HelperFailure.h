#pragma once

#include <QString>

#include <exception>

// How the helper ends, as its exit status tells scripts.
enum class HelperExit : int {
    success = 0,
    // The program answered with an error; its message goes to standard error.
    apiError = 1,
    usage = 2,
    // No program serves the local API: none runs, its API is off, its socket
    // cannot be reached, or what is there belongs to another user.
    nothingServing = 3,
    // The program did not answer within the request's time-out (stopped,
    // hung or far too busy).
    noAnswer = 4,
};

// Ends a command with an exit status and the sentence for standard error.
class HelperFailure final : public std::exception {
public:
    HelperFailure(HelperExit exit, QString message) : m_exit(exit), m_message(std::move(message)) {}
    HelperExit exit() const noexcept { return m_exit; }
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return "command-line helper failure"; }

private:
    HelperExit m_exit;
    QString m_message;
};
