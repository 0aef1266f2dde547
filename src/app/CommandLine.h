#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The process's command line, read before anything else of the program
// runs: no application object, display, lock, setting or file is needed to
// answer --help, --version or a mistyped option. Qt's own options (-platform,
// -style, ...) are accepted and left to Qt; the program's developer flags
// ("-UpdateBadgeDemo", "-ShowOnboarding") are accepted and hidden from the help.
struct CommandLine {
    enum class Action {
        run,          // start the program
        printHelp,    // `output` to standard output, status 0
        printVersion, // `output` to standard output, status 0
        refuse,       // `output` to standard error, status 2
    };

    Action action = Action::run;
    QString output;
    // The positional arguments, in order: the files to open.
    QStringList files;
    // The same arguments as the bytes they were given in (read from argv;
    // the texts above turn a name that is no UTF-8 into U+FFFD).
    QList<QByteArray> fileBytes;
    // --action=<id>: a launcher action ("start-recording") for the running
    // program, handed over by a later launch and held by a cold start until
    // its start-up has ended.
    std::optional<QString> desktopAction;

    // `arguments` holds the program's name first, as argv does.
    static CommandLine parse(const QStringList& arguments);
    static CommandLine parse(int argc, char** argv);

    // The exit status of an action that ends the process.
    static constexpr int kUsageErrorStatus = 2;
};

// Prints what a parsed command line answers and gives the exit status, or
// none when the program is to run.
std::optional<int> answerCommandLine(const CommandLine& commandLine);
