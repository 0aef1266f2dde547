// The real program's build provenance as the local API's status reports it:
// the receipt the build wrote beside the executable, and the executable's
// own digest.
#include "app/localapi/LocalApiProgramHome.h"
#include "diagnostics/JsonBuildProvenance.h"
#include "support/AppProcess.h"
#include "support/HangBound.h"
#include "support/IsolatedHome.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace LocalApiProgramHome;

namespace {

// The reply to one "status" request, through the standard-library client.
QJsonObject provenanceStatusReply(const IsolatedHome& home) {
    QProcess client;
    client.start(u"python3"_s, {QStringLiteral(LOCALAPI_CLIENT_SCRIPT), discoveryFile(home), u"each"_s});
    client.waitForStarted(kHangBoundMs);
    client.write("{\"id\":1,\"method\":\"status\"}\n");
    // Closing the input tells the client that no more requests follow.
    client.closeWriteChannel();
    if (!client.waitForFinished(kHangBoundMs)) {
        client.kill();
        client.waitForFinished();
    }
    const QByteArray line = client.readAllStandardOutput().trimmed();
    // Drops whatever the client prints before the first brace: `x {"ok":true}` becomes
    // `{"ok":true}`. Output without valid JSON gives an empty object, which the caller's check of
    // "ok" refuses.
    return QJsonDocument::fromJson(line.mid(line.indexOf('{'))).object();
}

// Feeds the file to the hash as a device and returns lowercase hex. A file that cannot be opened
// or read gives no value, so a failure never looks like a digest.
std::optional<QString> provenanceFileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

// Compares the program's reply with two things obtained without it: the receipt read from disk and
// a digest computed here.
TEST(BuildProvenanceExecutable, statusReportsTheBuildsReceiptAndTheProgramFilesDigest) {
    const QString executable = QStringLiteral(MURMURSCRIBE_EXECUTABLE);
    QFile receiptFile(QFileInfo(executable).absolutePath() + u'/' + JsonBuildProvenance::kFileName.toString());
    ASSERT_TRUE(receiptFile.open(QIODevice::ReadOnly)) << "the build writes the receipt beside the program";
    const std::optional<BuildProvenanceReceipt> receipt = JsonBuildProvenance::decodeReceipt(receiptFile.readAll());
    ASSERT_TRUE(receipt);
    const std::optional<QString> digest = provenanceFileSha256(executable);
    ASSERT_TRUE(digest);

    IsolatedHome home;
    // The setting has to be there before the launch, as the test then waits for the API to listen.
    enableApi(home);
    AppProcess app(home.environment());
    app.start();
    // The client is run only after this line, when there is something to connect to.
    ASSERT_TRUE(app.waitForLineStartingWith(kListeningPrefix)) << app.rawOutput().toStdString();
    const QJsonObject reply = provenanceStatusReply(home);
    ASSERT_TRUE(reply.value(u"ok"_s).toBool()) << QJsonDocument(reply).toJson().constData();
    const QJsonObject build = reply.value(u"result"_s).toObject().value(u"buildProvenance"_s).toObject();

    // Compared as a JSON value, so a missing key or the string "true" fails too.
    EXPECT_EQ(build.value(u"receiptAvailable"_s), QJsonValue(true));
    EXPECT_EQ(build.value(u"executableSHA256"_s).toString(), *digest);
    EXPECT_EQ(build.value(u"sourceCommit"_s).toString(), receipt->sourceCommit);
    EXPECT_EQ(build.value(u"sourceTree"_s).toString(), receipt->sourceTree);
    EXPECT_EQ(build.value(u"trackedSourceDirty"_s), QJsonValue(*receipt->trackedSourceDirty));
    // The version must be sent as a string: toString() of the JSON number 1 would be empty.
    EXPECT_EQ(build.value(u"schemaVersion"_s).toString(), u"1"_s);
    EXPECT_EQ(build.value(u"sileroModelSHA256"_s).toString(), u"none"_s);
    EXPECT_EQ(build.value(u"configuration"_s).toString(), receipt->configuration);
    EXPECT_EQ(build.value(u"sdkName"_s).toString(), receipt->sdkName);
    EXPECT_EQ(build.value(u"architectures"_s).toString(), receipt->architectures);
    EXPECT_EQ(build.value(u"virevidFrameworkSHA256"_s).toString(), receipt->virevidFrameworkSHA256);
    // The build writes no optional key.
    EXPECT_FALSE(build.contains(u"qwenModelRevision"_s));
    EXPECT_FALSE(build.contains(u"tokenizerRevision"_s));

    // In a checkout the receipt names one of its commits, with that commit's
    // tree; outside one it says "unknown".
    const QString source = QStringLiteral(MURMUR_SOURCE_DIR);
    // A plain existence test, because .git is a folder in a clone but a file in a linked worktree.
    if (QFileInfo::exists(source + u"/.git"_s)) {
        REQUIRE_TOOLS(u"git"_s);
        QProcess git;
        // The ^{tree} suffix makes git resolve the commit to its tree, so one call shows both that
        // the commit exists and which tree it has. A receipt saying "unknown" fails here, inside a
        // checkout.
        git.start(u"git"_s, {u"-C"_s, source, u"rev-parse"_s, u"--verify"_s, receipt->sourceCommit + u"^{tree}"_s});
        ASSERT_TRUE(git.waitForFinished(kHangBoundMs));
        EXPECT_EQ(git.exitCode(), 0) << receipt->sourceCommit.toStdString() << " is no commit of the sources";
        EXPECT_EQ(QString::fromUtf8(git.readAllStandardOutput()).trimmed(), receipt->sourceTree);
        // Git would resolve a shortened hash as well; the length makes sure that the receipt holds
        // the full one.
        EXPECT_EQ(receipt->sourceCommit.size(), 40);
    } else {
        // With no repository to ask, the receipt must say so rather than name a commit.
        EXPECT_EQ(receipt->sourceCommit, u"unknown"_s);
    }
    endProgram(app);
}
