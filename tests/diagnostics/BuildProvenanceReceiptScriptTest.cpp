// The build's receipt script, run as the build runs it, on checkouts and
// folders of the test's own; what it writes is what the program decodes.
#include "diagnostics/JsonBuildProvenance.h"

#include "support/HangBound.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct ReceiptScriptRun {
    // Stays -1 for a run that timed out or crashed, so a comparison with 0 fails for those too.
    int exitCode = -1;
    QString errors;
};

// Git as the script sees it, without the caller's configuration.
QProcessEnvironment receiptScriptEnvironment(const QString& home) {
    // Starts from the caller's environment and overrides three entries. Otherwise a personal
    // setting, such as signed commits or a hook folder, could change or block the commits these
    // tests make.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"GIT_CONFIG_NOSYSTEM"_s, u"1"_s);
    environment.insert(u"GIT_CONFIG_GLOBAL"_s, u"/dev/null"_s);
    environment.insert(u"HOME"_s, home);
    return environment;
}

ReceiptScriptRun receiptScriptRunProcess(const QString& program, const QStringList& arguments, const QString& home) {
    QProcess process;
    process.setProcessEnvironment(receiptScriptEnvironment(home));
    process.start(program, arguments);
    ReceiptScriptRun run;
    if (!process.waitForFinished(kHangBoundMs)) {
        // The second wait collects the killed child, so that the QProcess is not destroyed while
        // its program still runs.
        process.kill();
        process.waitForFinished();
        run.errors = u"timed out"_s;
        return run;
    }
    // After a crash the exit code has no meaning, so it is read only after a normal exit.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Gives each test fresh folders: a home for git and a work folder that holds the checkouts and the
// receipt. The usual path is checkout, then write to run the script, then written to decode what
// it left.
class BuildProvenanceReceiptScript : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_TOOLS(u"git"_s); }

    // Runs git in the given folder and hands back its output without the final line break, so that
    // a printed hash can be compared as it is.
    QString git(const QString& folder, const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(receiptScriptEnvironment(home.path()));
        process.start(QStandardPaths::findExecutable(u"git"_s), QStringList{u"-C"_s, folder} + arguments);
        EXPECT_TRUE(process.waitForFinished(kHangBoundMs));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // Makes a repository with one commit of one tracked file, main.cpp. Tests then make it dirty
    // by rewriting that file.
    QString checkout(const QString& name) {
        const QString folder = work.file(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        git(folder, {u"init"_s, u"-q"_s});
        writeSource(folder + u"/main.cpp"_s, "int main() {}\n");
        git(folder, {u"add"_s, u"main.cpp"_s});
        // The isolated configuration holds no identity, and git refuses to commit without one, so
        // it is passed on the command line.
        git(folder, {u"-c"_s, u"user.name=Builder"_s, u"-c"_s, u"user.email=builder@localhost"_s, u"commit"_s, u"-q"_s,
                     u"-m"_s, u"first"_s});
        return folder;
    }

    // Returns void because ASSERT_TRUE needs that. The file is closed when the function ends, so
    // the bytes are on their way to the disk before git or the script looks at it.
    static void writeSource(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    ReceiptScriptRun write(const QString& sourceDir, const QString& gitProgram) {
        // CMake takes the -D definitions into account only when they come before -P. The SDK name
        // carries quotes and a comma on purpose: they have to survive the argument, the script and
        // the JSON text unchanged.
        return receiptScriptRunProcess(QStringLiteral(MURMUR_CMAKE_COMMAND),
                                       {u"-DOUTPUT="_s + receipt, u"-DSOURCE_DIR="_s + sourceDir,
                                        u"-DGIT="_s + gitProgram, u"-DCONFIGURATION=Check"_s,
                                        u"-DSDK_NAME=GNU 12.2.0, Qt \"6.4.2\""_s, u"-DARCHITECTURES=x86_64"_s,
                                        u"-DVIREVID_SHA256=0123abcd"_s, u"-DSILERO_SHA256=none"_s, u"-P"_s,
                                        QStringLiteral(MURMUR_BUILD_PROVENANCE_SCRIPT)},
                                       home.path());
    }

    // Empty both when there is no receipt and when its text cannot be decoded.
    std::optional<BuildProvenanceReceipt> written() const {
        QFile file(receipt);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return JsonBuildProvenance::decodeReceipt(file.readAll());
    }

    // Tells a replaced file from one left alone, which its content cannot show. 0 stands for a
    // file that cannot be examined.
    ino_t receiptInode() const {
        struct stat info {};
        return ::stat(QFile::encodeName(receipt).constData(), &info) == 0 ? info.st_ino : 0;
    }

    TempDir home;
    TempDir work;
    // Must stay below work, since members are initialized in order of declaration and this one
    // uses it. Nothing here creates the out folder.
    const QString receipt = work.file(u"out/BuildProvenance.json"_s);
};

} // namespace

TEST_F(BuildProvenanceReceiptScript, namesTheCommitAndTreeOfACheckoutAndItsTrackedChanges) {
    const QString source = checkout(u"source"_s);
    const QString gitProgram = QStandardPaths::findExecutable(u"git"_s);
    ReceiptScriptRun run = write(source, gitProgram);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The hashes are asked of git, as a commit hash also covers the time of the commit and so
    // differs from run to run.
    const BuildProvenanceReceipt expected{.schemaVersion = u"1"_s,
                                          .sourceCommit = git(source, {u"rev-parse"_s, u"HEAD"_s}),
                                          .sourceTree = git(source, {u"rev-parse"_s, u"HEAD^{tree}"_s}),
                                          .trackedSourceDirty = false,
                                          .configuration = u"Check"_s,
                                          .sdkName = u"GNU 12.2.0, Qt \"6.4.2\""_s,
                                          .architectures = u"x86_64"_s,
                                          .virevidFrameworkSHA256 = u"0123abcd"_s,
                                          .sileroModelSHA256 = u"none"_s};
    // Guards the comparison below: two empty texts would be equal as well. 40 is the length of a
    // SHA-1 name in hex digits.
    EXPECT_EQ(expected.sourceCommit.size(), 40);
    EXPECT_EQ(written(), expected);

    // Untracked files leave the sources clean; a changed tracked file does not.
    writeSource(source + u"/notes.txt"_s, "scratch\n");
    run = write(source, gitProgram);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(written(), expected);
    writeSource(source + u"/main.cpp"_s, "int main() { return 1; }\n");
    run = write(source, gitProgram);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    BuildProvenanceReceipt dirty = expected;
    dirty.trackedSourceDirty = true;
    EXPECT_EQ(written(), dirty);
}

TEST_F(BuildProvenanceReceiptScript, rewritesTheReceiptOnlyWhenItChanges) {
    const QString source = checkout(u"source"_s);
    const QString gitProgram = QStandardPaths::findExecutable(u"git"_s);
    ASSERT_EQ(write(source, gitProgram).exitCode, 0);
    const ino_t first = receiptInode();
    // Without this, two failed lookups would pass as the same file.
    ASSERT_NE(first, 0u);
    ASSERT_EQ(write(source, gitProgram).exitCode, 0);
    EXPECT_EQ(receiptInode(), first) << "an unchanged receipt is left as it is";
    // Commit and tree stay the same; the dirty flag turning from false to true is what changes the
    // receipt.
    writeSource(source + u"/main.cpp"_s, "int main() { return 2; }\n");
    ASSERT_EQ(write(source, gitProgram).exitCode, 0);
    // A different number means that a new file took the old one's place instead of the old one
    // being written over.
    EXPECT_NE(receiptInode(), first);
    EXPECT_EQ(written()->trackedSourceDirty, true);
    EXPECT_FALSE(QFile::exists(receipt + u".partial"_s));
}

TEST_F(BuildProvenanceReceiptScript, saysUnknownOutsideACheckoutOrWithoutGit) {
    const QString gitProgram = QStandardPaths::findExecutable(u"git"_s);
    const QString plain = work.file(u"unpacked"_s);
    ASSERT_TRUE(QDir().mkpath(plain));
    // A copy of the sources inside another repository names none of its commits.
    const QString outer = checkout(u"outer"_s);
    // Git started in here walks up and finds the outer repository, so merely asking it for HEAD
    // would give the outer commit.
    const QString nested = outer + u"/vendor/copy"_s;
    ASSERT_TRUE(QDir().mkpath(nested));
    const QString checkedOut = checkout(u"checkedOut"_s);

    struct Case {
        const char* what;
        QString source;
        QString git;
    };
    const Case cases[] = {
        {"a folder that is no checkout", plain, gitProgram},
        {"a folder inside another checkout", nested, gitProgram},
        {"a checkout, but no git", checkedOut, QString()},
        {"a checkout, but git fails", checkedOut, u"/bin/false"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReceiptScriptRun run = write(c.source, c.git);
        // Unknown sources are an answer, not a failure: the script still succeeds and fills in the
        // remaining fields.
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        // Hides the fixture's path of the same name within the loop; written() still reads the
        // file at that path.
        const std::optional<BuildProvenanceReceipt> receipt = written();
        ASSERT_TRUE(receipt);
        EXPECT_EQ(receipt->sourceCommit, u"unknown"_s);
        EXPECT_EQ(receipt->sourceTree, u"unknown"_s);
        EXPECT_EQ(receipt->trackedSourceDirty, false);
        EXPECT_EQ(receipt->configuration, u"Check"_s);
    }
}
