// The build installed as `make install` does by default, into a temporary
// home's ~/.local: each file where the desktop and the program look for it,
// the installed program started from there with its helpers, data, receipt
// and libraries, and the uninstall that removes what the install put.
#include "app/localapi/LocalApiProgramHome.h"
#include "platform/apps/ApplicationIdentifiers.h"
#include "platform/instance/XdgApplicationEntry.h"
#include "platform/resources/ResourceLocator.h"
#include "support/AppProcess.h"
#include "support/HangBound.h"
#include "support/IsolatedHome.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace LocalApiProgramHome;

namespace {

const QString kBuildDir = QStringLiteral(MURMUR_BUILD_DIR);
const QString kManifest = kBuildDir + u"/install_manifest.txt"_s;
// The programs the program starts, beside it in the build as once installed.
const QString kSpeechRunner = u"murmurscribe-speech-runner"_s;
const QString kCommandLineHelper = u"murmurscribe-cli"_s;
const QStringList kHelpers{kSpeechRunner, u"murmurscribe-atspi"_s, u"murmurscribe-speech-model-check"_s,
                           u"murmurscribe-parakeet-model-check"_s, kCommandLineHelper};

struct CommandRun {
    int exitCode = -1;
    QString out;
    QString err;
};

std::ostream& operator<<(std::ostream& stream, const CommandRun& run) {
    return stream << "exit " << run.exitCode << "\n" << run.out.toStdString() << run.err.toStdString();
}

CommandRun runCommand(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    CommandRun run;
    if (!process.waitForFinished(kHangBoundMs)) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The home's ~/.local, which the desktop reads as the user's data folder.
QString localPrefix(const IsolatedHome& home) { return home.home.file(u".local"_s); }

QProcessEnvironment installedEnvironment(const IsolatedHome& home) {
    QProcessEnvironment environment = home.environment();
    environment.insert(u"XDG_DATA_HOME"_s, localPrefix(home) + u"/share"_s);
    return environment;
}

CommandRun installInto(const IsolatedHome& home) {
    return runCommand(QStringLiteral(MURMUR_CMAKE_COMMAND),
                      {u"--install"_s, kBuildDir, u"--prefix"_s, localPrefix(home)}, installedEnvironment(home));
}

QStringList manifestFiles() {
    QFile file(kManifest);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QString sha256Of(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The helpers the build has: it leaves out those whose library it lacks.
QStringList helpersOfTheBuild() {
    const QString buildFolder = QFileInfo(QStringLiteral(MURMURSCRIBE_EXECUTABLE)).absolutePath();
    QStringList helpers;
    for (const QString& helper : kHelpers) {
        if (QFileInfo(buildFolder + u'/' + helper).isFile())
            helpers.append(helper);
    }
    return helpers;
}

// One install for the suite's look at its files and its program.
class InstalledProgram : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_home = std::make_unique<IsolatedHome>();
        s_install = installInto(*s_home);
    }
    static void TearDownTestSuite() { s_home.reset(); }

    void SetUp() override { ASSERT_EQ(s_install.exitCode, 0) << s_install; }

    static QString prefix() { return localPrefix(*s_home); }
    static QString installed(const QString& relative) { return prefix() + u'/' + relative; }
    static QString program() { return installed(u"libexec/murmurscribe/murmurscribe"_s); }
    // The command a user runs: the command-line helper.
    static QString command() { return installed(u"bin/murmurscribe"_s); }
    static QString desktopEntry() {
        return installed(u"share/applications/"_s + ApplicationIdentifiers::kOwn.toString() + u".desktop"_s);
    }

    static inline std::unique_ptr<IsolatedHome> s_home;
    static inline CommandRun s_install;
};

} // namespace

TEST_F(InstalledProgram, putsEachFileWhereTheDesktopAndTheProgramLookForIt) {
    EXPECT_TRUE(QFileInfo(program()).isExecutable());
    // bin/ holds only the command a user runs, the command-line helper under
    // the name its usage gives.
    EXPECT_EQ(QDir(installed(u"bin"_s)).entryList(QDir::Files | QDir::System), QStringList{u"murmurscribe"_s});
    const QString buildFolder = QFileInfo(QStringLiteral(MURMURSCRIBE_EXECUTABLE)).absolutePath();
    EXPECT_EQ(sha256Of(command()), sha256Of(buildFolder + u'/' + kCommandLineHelper));

    // Beside the program, where it starts them from, as in the build.
    const QStringList helpers = helpersOfTheBuild();
    EXPECT_TRUE(helpers.contains(kCommandLineHelper));
    for (const QString& helper : helpers)
        EXPECT_TRUE(QFileInfo(installed(u"libexec/murmurscribe/"_s + helper)).isExecutable()) << helper.toStdString();
    if (helpers.contains(kSpeechRunner)) {
        for (const QString& library : {u"libsherpa-onnx-c-api.so"_s, u"libonnxruntime.so"_s})
            EXPECT_TRUE(QFileInfo(installed(u"lib/murmurscribe/"_s + library)).isFile()) << library.toStdString();
    }

    const ResourceLocator resources(QFileInfo(program()).absolutePath());
    for (const QString& resource :
         {u"sounds/record-start.wav"_s, u"sounds/record-end.wav"_s, u"sounds/finished-effect.wav"_s,
          u"ThirdPartyNotices/index.json"_s, u"models/model-server.json"_s, u"BuildProvenance.json"_s}) {
        EXPECT_EQ(resources.locate(resource), installed(u"share/murmurscribe/"_s + resource)) << resource.toStdString();
    }
    EXPECT_TRUE(QFileInfo(installed(u"share/doc/murmurscribe/LICENSE"_s)).isFile());

    const QString icon = ApplicationIdentifiers::kOwn.toString();
    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const QImage image(installed(u"share/icons/hicolor/%1x%1/apps/%2.png"_s.arg(size).arg(icon)));
        EXPECT_EQ(image.size(), QSize(size, size)) << size;
    }
    const QByteArray svg = readAll(installed(u"share/icons/hicolor/scalable/apps/"_s + icon + u".svg"_s));
    EXPECT_TRUE(svg.startsWith("<svg ") && svg.contains("<path ")) << svg.left(200).toStdString();
}

TEST_F(InstalledProgram, findsTheSerialOpenBlasAndItsOwnLibrariesWithoutALibraryPath) {
    REQUIRE_TOOLS(u"ldd"_s);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"LD_LIBRARY_PATH"_s);
    QStringList programs{program(), command()};
    for (const QString& helper : helpersOfTheBuild())
        programs.append(installed(u"libexec/murmurscribe/"_s + helper));
    for (const QString& path : programs) {
        SCOPED_TRACE(path.toStdString());
        const CommandRun ldd = runCommand(u"ldd"_s, {path}, environment);
        ASSERT_EQ(ldd.exitCode, 0) << ldd;
        EXPECT_FALSE(ldd.out.contains(u"not found"_s)) << ldd;
        // The library each needs, where it must come from.
        const auto resolved = [&](const QString& soname) {
            for (const QString& line : ldd.out.split(u'\n')) {
                if (line.trimmed().startsWith(soname + u" => "_s))
                    return QDir::cleanPath(line.section(u" => "_s, 1).section(u' ', 0, 0));
            }
            return QString();
        };
        // The program opens the serial OpenBLAS by its path at its first
        // call and so needs none at exec time; the model checker links
        // PocketSphinx, whose base library needs it, found through the RPATH.
#if defined(__x86_64__)
        if (path == program())
            EXPECT_EQ(resolved(u"libopenblas.so.0"_s), QString()) << ldd;
#endif
        if (path.endsWith(u"/murmurscribe-speech-model-check"_s))
            EXPECT_EQ(resolved(u"libopenblas.so.0"_s), QStringLiteral(MURMUR_SERIAL_OPENBLAS_DIR "/libopenblas.so.0"));
        if (path.endsWith(kSpeechRunner)) {
            EXPECT_EQ(resolved(u"libsherpa-onnx-c-api.so"_s), installed(u"lib/murmurscribe/libsherpa-onnx-c-api.so"_s));
            EXPECT_EQ(resolved(u"libonnxruntime.so"_s), installed(u"lib/murmurscribe/libonnxruntime.so"_s));
        }
    }
}

TEST_F(InstalledProgram, desktopEntryStartsTheInstalledProgramWithItsIconAndOpenWithTypes) {
    const QByteArray entry = readAll(desktopEntry());
    // The entry the program itself keeps, for the installed executable.
    const XdgApplicationEntry own(ApplicationIdentifiers::kOwn.toString(), program(),
                                  installed(u"share/applications"_s));
    EXPECT_EQ(entry, own.contents());
    EXPECT_TRUE(entry.contains("\nExec=\"" + QFile::encodeName(program()) + "\" %U\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nIcon=" + ApplicationIdentifiers::kOwn.toString().toUtf8() + "\n"));
    EXPECT_TRUE(entry.contains(";video/mp4;")) << entry.toStdString();
    REQUIRE_TOOLS(u"desktop-file-validate"_s);
    const CommandRun validate = runCommand(u"desktop-file-validate"_s, {desktopEntry()}, installedEnvironment(*s_home));
    EXPECT_EQ(validate.exitCode, 0) << validate;
}

TEST_F(InstalledProgram, runsWithItsHelpersDataAndReceiptAndLeavesTheInstalledEntryAlone) {
    const QDateTime entryWritten = QFileInfo(desktopEntry()).lastModified();
    const QByteArray entry = readAll(desktopEntry());
    enableApi(*s_home);
    AppProcess app(installedEnvironment(*s_home), program());
    app.start();
    ASSERT_TRUE(app.waitForLineStartingWith(kListeningPrefix)) << app.rawOutput().toStdString();

    // Through the installed command; the system speech model loads only once
    // its checker, a helper program, has opened it.
    QJsonObject status;
    CommandRun run;
    ASSERT_TRUE(spinUntil([&] {
        run = runCommand(command(), {u"status"_s, u"--json"_s}, installedEnvironment(*s_home));
        status = QJsonDocument::fromJson(run.out.toUtf8()).object();
        return run.exitCode == 0 && status.value(u"modelLoaded"_s).toBool();
    })) << run << app.rawOutput().toStdString();
    EXPECT_EQ(status.value(u"executablePath"_s).toString(), program());
    const QJsonObject build = status.value(u"buildProvenance"_s).toObject();
    EXPECT_EQ(build.value(u"receiptAvailable"_s), QJsonValue(true)) << run;
    EXPECT_EQ(build.value(u"executableSHA256"_s).toString(), sha256Of(program()));
    // The copy the Integrations page links to comes from the installed helper.
    const QString copy = installed(u"share/Murmurscribe/bin/murmurscribe"_s);
    ASSERT_TRUE(spinUntil([&] { return QFileInfo(copy).isFile(); })) << app.rawOutput().toStdString();
    EXPECT_EQ(sha256Of(copy), sha256Of(installed(u"libexec/murmurscribe/"_s + kCommandLineHelper)));

    endProgram(app);
    // The program found the install's entry current and wrote no other.
    EXPECT_EQ(readAll(desktopEntry()), entry);
    EXPECT_EQ(QFileInfo(desktopEntry()).lastModified(), entryWritten);
    EXPECT_EQ(QDir(installed(u"share/applications"_s)).entryList(QDir::Files),
              QStringList{QFileInfo(desktopEntry()).fileName()});
}

// Last, as it installs again over the build's manifest.
TEST_F(InstalledProgram, uninstallRemovesWhatTheInstallPutAndNothingElse) {
    IsolatedHome home;
    const QString prefix = localPrefix(home);
    // What was there before, and what the user adds among the program's files.
    const QStringList others{prefix + u"/bin/other-tool"_s, prefix + u"/share/applications/other.desktop"_s,
                             prefix + u"/share/murmurscribe/my-notes.txt"_s};
    for (const QString& other : others) {
        QDir().mkpath(QFileInfo(other).path());
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const CommandRun install = installInto(home);
    ASSERT_EQ(install.exitCode, 0) << install;
    const QStringList files = manifestFiles();
    ASSERT_TRUE(files.contains(prefix + u"/libexec/murmurscribe/murmurscribe"_s));
    ASSERT_TRUE(files.contains(prefix + u"/share/applications/"_s + ApplicationIdentifiers::kOwn.toString() +
                               u".desktop"_s));

    const CommandRun uninstall = runCommand(
        QStringLiteral(MURMUR_CMAKE_COMMAND),
        {u"-DMANIFEST="_s + kManifest, u"-P"_s, QStringLiteral(MURMUR_SOURCE_DIR "/cmake/MurmurscribeUninstall.cmake")},
        installedEnvironment(home));
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall;
    for (const QString& file : files)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    for (const QString& other : others)
        EXPECT_TRUE(QFileInfo::exists(other)) << other.toStdString();
    // The program's own folders go once empty; the one the user's file is in stays.
    EXPECT_FALSE(QFileInfo::exists(prefix + u"/libexec/murmurscribe"_s));
    EXPECT_FALSE(QFileInfo::exists(prefix + u"/share/murmurscribe/sounds"_s));
    EXPECT_TRUE(QFileInfo::exists(prefix + u"/share/murmurscribe"_s));
}
