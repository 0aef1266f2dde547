#include "app/CommandLine.h"

#include "app/AppInfo.h"
#include "app/update/GentleUpdaterDriver.h"
#include "meeting/ScreenRecordingProbe.h"
#include "platform/instance/DesktopActionIds.h"
#include "ui/mainwindow/MainWindowViewModel.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// The options QGuiApplication, QApplication and the X11 platform take out of
// the command line themselves, with whether each takes a value. They are
// accepted (with one dash or two, as Qt accepts them) and never shown.
struct QtOption {
    QString name;
    bool takesValue;
};

const QList<QtOption>& qtOptions() {
    static const QList<QtOption> options{
        {u"platform"_s, true},      {u"platformpluginpath"_s, true}, {u"platformtheme"_s, true},
        {u"plugin"_s, true},        {u"qwindowgeometry"_s, true},    {u"geometry"_s, true},
        {u"qwindowtitle"_s, true},  {u"title"_s, true},              {u"qwindowicon"_s, true},
        {u"icon"_s, true},          {u"session"_s, true},            {u"display"_s, true},
        {u"name"_s, true},          {u"visual"_s, true},             {u"style"_s, true},
        {u"stylesheet"_s, true},    {u"qmljsdebugger"_s, true},      {u"reverse"_s, false},
        {u"testability"_s, false},  {u"nograb"_s, false},            {u"dograb"_s, false},
        {u"sync"_s, false},         {u"cmap"_s, false},              {u"widgetcount"_s, false},
    };
    return options;
}

QCommandLineOption hidden(QCommandLineOption option) {
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

// The flag as the option parser names it: without its leading dashes.
QString optionName(QStringView flag) {
    while (flag.startsWith(u'-'))
        flag = flag.mid(1);
    return flag.toString();
}

QString programName(const QStringList& arguments) {
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return name.isEmpty() ? u"murmurscribe"_s : name;
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    // One dash and a word is one option, as Qt's own options and the
    // program's developer flags are written: "-platform", "-UpdateBadgeDemo".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(u"Murmurscribe turns speech into text on this computer."_s);
    const QCommandLineOption help({u"h"_s, u"help"_s}, u"Show this help and exit."_s);
    const QCommandLineOption version({u"v"_s, u"version"_s}, u"Show the version and exit."_s);
    QStringList launcherIds;
    for (const DesktopAction known : launcherActions())
        launcherIds.append(desktopActionId(known));
    const QCommandLineOption action(
        u"action"_s, u"Run a desktop action in the running program: %1."_s.arg(launcherIds.join(u", "_s)), u"id"_s);
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(action);
    parser.addOption(hidden(QCommandLineOption(optionName(GentleUpdaterDriver::kDemoArgument), QString())));
    parser.addOption(hidden(QCommandLineOption(optionName(MainWindowViewModel::kShowOnboardingArgument), QString())));
    parser.addOption(hidden(QCommandLineOption(optionName(QString::fromLatin1(kScreenRecordingProbeFlag)), QString())));
    for (const QtOption& option : qtOptions()) {
        parser.addOption(hidden(option.takesValue ? QCommandLineOption(option.name, QString(), u"value"_s)
                                                  : QCommandLineOption(option.name, QString())));
    }
    parser.addPositionalArgument(u"files"_s, u"Audio or video files to transcribe."_s, u"[files...]"_s);

    CommandLine result;
    const QString program = programName(arguments);
    if (!parser.parse(arguments)) {
        result.action = Action::refuse;
        result.output = u"%1: %2\nTry '%1 --help' for more information.\n"_s.arg(program, parser.errorText());
        return result;
    }
    if (parser.isSet(help)) {
        result.action = Action::printHelp;
        // Without an application object the parser cannot know the program's
        // name and writes this placeholder in its place.
        result.output = parser.helpText().replace(u"<executable_name>"_s, program);
        return result;
    }
    if (parser.isSet(version)) {
        result.action = Action::printVersion;
        result.output = AppInfo::applicationName() + u' ' + AppInfo::shortVersion() + u'\n';
        return result;
    }
    if (parser.isSet(action)) {
        const QString id = parser.value(action);
        if (!launcherIds.contains(id)) {
            result.action = Action::refuse;
            result.output = u"%1: unknown action '%2'; one of %3\nTry '%1 --help' for more information.\n"_s.arg(
                program, id, launcherIds.join(u", "_s));
            return result;
        }
        result.desktopAction = id;
    }
    result.files = parser.positionalArguments();
    return result;
}

CommandLine CommandLine::parse(int argc, char** argv) {
    QStringList arguments;
    QStringList bytesAsLatin1;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
        bytesAsLatin1.append(QString::fromLatin1(argv[i]));
    }
    CommandLine result = parse(arguments);
    if (result.action != Action::run)
        return result;
    // Latin-1 maps every byte to one character and back, and every option is
    // ASCII: a second reading finds the same files, with their own bytes.
    for (const QString& file : parse(bytesAsLatin1).files)
        result.fileBytes.append(file.toLatin1());
    return result;
}

std::optional<int> answerCommandLine(const CommandLine& commandLine) {
    FILE* stream = nullptr;
    int status = 0;
    switch (commandLine.action) {
    case CommandLine::Action::run:
        return std::nullopt;
    case CommandLine::Action::printHelp:
    case CommandLine::Action::printVersion:
        stream = stdout;
        break;
    case CommandLine::Action::refuse:
        stream = stderr;
        status = CommandLine::kUsageErrorStatus;
        break;
    }
    const QByteArray bytes = commandLine.output.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
    return status;
}
