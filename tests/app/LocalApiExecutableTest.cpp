// The local API of the real program, as a user's script reaches it: a
// standard-library Python client on the socket the discovery file names.
#include "api/protocol/DiscoveryInfo.h"
#include "api/protocol/LocalApiPaths.h"
#include "support/TestFiles.h"
#include "support/AppProcess.h"
#include "support/HangBound.h"
#include "support/IsolatedHome.h"
#include "support/OtherUserChild.h"
#include "app/localapi/LocalApiProgramHome.h"
#include "models/ModelStoreFixture.h"
#include "platform/speech/SpeechFixtures.h"
#if __has_include("virevid-model-gen/VirevidModelFiles.h")
#include "support/VirevidSmallWeightFile.h"
// Set only where the model generator's header can be found. The last test needs the weight file it
// makes and is compiled under this macro; the others do not depend on it.
#define LOCALAPI_TEST_HAS_MODEL_GEN 1
#endif

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using namespace LocalApiProgramHome;

namespace {

const QString kStartUpEndedLine = u"Completing deferred VirevidState initialization"_s;
const QString kWaitingLine = u"[LocalAPI] Another instance owns the API; waiting for ownership"_s;

// Looks at the entry itself, without following a link, and keeps the set-id and sticky bits. A
// missing path gives 0, which fails the comparisons below.
mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// A socket file as a process that ended without removing it leaves one.
void leaveSocketFile(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // Strictly less, so that a zero byte is left after the path. The address starts zeroed and the
    // copy does not write a terminator of its own.
    ASSERT_LT(static_cast<size_t>(encoded.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // Binding creates the file, and closing the descriptor does not remove it. What stays is a
    // socket file that nobody listens on.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path.toStdString();
    ::close(fd);
}

// A process id no process has: above the system's largest.
qint32 deadProcessID() {
    // Linux hands out ids below this value, so one above it belongs to no process: a maximum of
    // 32768 gives 32769. If the file cannot be opened, the fallback is 4194304, the highest limit
    // a 64-bit kernel accepts.
    QFile maximum(u"/proc/sys/kernel/pid_max"_s);
    qint64 largest = 4194304;
    if (maximum.open(QIODevice::ReadOnly))
        largest = maximum.readAll().trimmed().toLongLong();
    return static_cast<qint32>(largest + 1);
}

// The replies of one run of the client, one object per line in arrival order.
struct ClientRun {
    // Stays -1 for a client that crashed or had to be killed, so a check for 0 covers those cases
    // too.
    int exitCode = -1;
    // Has one entry for each entry of `lines`, at the same index. A line that holds no JSON object
    // has an empty object here.
    QList<QJsonObject> replies;
    QStringList lines;
    QString errors;
};

// Runs the Python client to its end and collects what it printed. The mode decides how the client
// sends the input, and the discovery file is the only thing it is told about the program. The call
// blocks, so several connections at once have to come from a single run with a mode such as
// "clients:16".
ClientRun runClient(const IsolatedHome& home, const QString& mode, const QByteArray& input) {
    QProcess client;
    client.setProgram(u"python3"_s);
    client.setArguments({QStringLiteral(LOCALAPI_CLIENT_SCRIPT), discoveryFile(home), mode});
    client.start();
    client.waitForStarted(kHangBoundMs);
    client.write(input);
    // Gives the client the end of its input. QProcess closes the channel only after the data
    // written before has gone out, so nothing is cut off.
    client.closeWriteChannel();
    ClientRun run;
    if (!client.waitForFinished(kHangBoundMs)) {
        // A client that hangs is killed and then waited for, so that its output so far can still
        // be read. It counts as crashed, which makes the exit code -1.
        client.kill();
        client.waitForFinished();
    }
    run.exitCode = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    run.errors = QString::fromUtf8(client.readAllStandardError());
    for (const QByteArray& line : client.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        run.lines.append(QString::fromUtf8(line));
        // With several clients a line has the client's name before the object, so parsing starts
        // at the first brace. A line such as "open" or "closed" does not parse and adds an empty
        // object, which keeps the two lists in step.
        const qsizetype brace = line.indexOf('{');
        run.replies.append(QJsonDocument::fromJson(line.mid(brace)).object());
    }
    return run;
}

// Gives an empty object for a reply without an error. A lookup in it yields an empty string, so
// the calling check fails with a readable difference.
QJsonObject errorOf(const QJsonObject& reply) { return reply.value(u"error"_s).toObject(); }

QJsonObject resultOf(const QJsonObject& reply) { return reply.value(u"result"_s).toObject(); }

// Ends the request with the line feed that separates requests, so several results can be joined
// with + into one input. Empty parameters are left out altogether: `history.search` with an empty
// object is sent without a "params" key.
QByteArray requestLine(qint64 id, const QString& method, const QJsonObject& params = {}) {
    QJsonObject request{{u"id"_s, id}, {u"method"_s, method}};
    if (!params.isEmpty())
        request.insert(u"params"_s, params);
    return QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

// Follows one program from start to quit: first the discovery file and the file modes, then
// requests in several shapes, and last the removal of both files. Each call of the client connects
// anew, so the later parts also show that the refusals before them did no harm to the program.
TEST(LocalApiExecutable, servesStatusAndRefusalsOnOneSocketFoundThroughDiscovery) {
    IsolatedHome home;
    enableApi(home);
    writeFileBytes(home.indexFile(), '[' + noteRow(1, u"first note"_s) + ',' + noteRow(2, u"second note"_s) + ',' +
                                    noteRow(3, u"binned note"_s, true) + ']');
    AppProcess app(home.environment());
    app.start();
    // The discovery file is read once and without a retry right after this, so the program must
    // have it in place by the time it prints this line.
    ASSERT_TRUE(app.waitForLineStartingWith(kListeningPrefix)) << app.rawOutput().toStdString();

    const std::optional<DiscoveryInfo> info = readDiscovery(home);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->apiEnabled);
    EXPECT_EQ(info->pid, app.pid());
    EXPECT_EQ(info->protocolVersion, 3);
    // 36 is the length of a UUID in text form without braces. The next check demands its letters
    // in upper case.
    EXPECT_EQ(info->instanceNonce.size(), 36);
    EXPECT_EQ(info->instanceNonce, info->instanceNonce.toUpper());
    // The socket's name is made from the process id and the nonce, so two instances do not share a
    // path even when a process id comes round again.
    EXPECT_EQ(info->socketPath, apiFolder(home) + u'/' + LocalAPI::socketFileName(info->pid, info->instanceNonce));
    EXPECT_TRUE(QDir::isAbsolutePath(info->executablePath));
    EXPECT_EQ(modeOf(apiFolder(home)), 0700u);
    EXPECT_EQ(modeOf(discoveryFile(home)), 0600u);
    // Only the permission bits are compared here, while the folder and the discovery file are
    // compared with their special bits too.
    EXPECT_EQ(modeOf(info->socketPath) & 0777, 0600u);
    // The test's runtime folder lies in its home, so the path is logged redacted.
    const QStringList listening = app.lines().filter(kListeningPrefix);
    ASSERT_EQ(listening.size(), 1);
    EXPECT_TRUE(listening[0].endsWith(u" (instance "_s + info->instanceNonce + u')')) << listening[0].toStdString();
    EXPECT_FALSE(listening[0].contains(home.home.path())) << listening[0].toStdString();

    // One request at a time, then refusals that leave the connection usable.
    const ClientRun each = runClient(home, u"each"_s,
                                     R"({"id":1,"method":"status"})"
                                     "\n"
                                     R"({"id":2,"method":"Status"})"
                                     "\n"
                                     R"({"id":3,"method":"status","instanceNonce":"00000000-0000-0000-0000-000000000000"})"
                                     "\n"
                                     R"({"id":4,"method":"status","params":7})"
                                     "\n");
    ASSERT_EQ(each.exitCode, 0) << each.errors.toStdString();
    ASSERT_EQ(each.replies.size(), 4);
    const QJsonObject status = each.replies[0].value(u"result"_s).toObject();
    EXPECT_EQ(each.replies[0].value(u"id"_s).toInt(), 1);
    EXPECT_EQ(status.value(u"pid"_s).toInteger(), app.pid());
    EXPECT_EQ(status.value(u"instanceNonce"_s).toString(), info->instanceNonce);
    // Three notes were written to the index and one of them is in the Recycle Bin, which leaves
    // two.
    EXPECT_EQ(status.value(u"messageCount"_s).toInt(), 2) << "the note in the Recycle Bin is not counted";
    EXPECT_EQ(status.value(u"protocolVersion"_s).toInt(), 3);
    EXPECT_EQ(status.value(u"executablePath"_s).toString(), info->executablePath);
    // Compares the whole object, so a key added to "recording" fails this check until it is listed
    // here.
    EXPECT_EQ(status.value(u"recording"_s).toObject(),
              (QJsonObject{{u"active"_s, false}, {u"meetingFinishing"_s, false}}));
    EXPECT_TRUE(status.value(u"buildProvenance"_s).toObject().value(u"receiptAvailable"_s).toBool());
    // Method names are matched with their case: "Status" is not "status".
    EXPECT_EQ(errorOf(each.replies[1]).value(u"message"_s).toString(), u"Unknown method: Status"_s);
    // The third request carries the nonce of another instance. It is refused, but its id comes
    // back, so the client can tell which request failed.
    EXPECT_EQ(errorOf(each.replies[2]).value(u"code"_s).toString(), u"not_ready"_s);
    EXPECT_EQ(each.replies[2].value(u"id"_s).toInt(), 3);
    // "params" is the number 7 here and not an object; `status` takes no parameters and answers
    // all the same.
    EXPECT_TRUE(each.replies[3].value(u"ok"_s).toBool());
    // A field without a value is left out of a reply and not sent as null.
    for (const QString& line : each.lines)
        EXPECT_FALSE(line.contains(u"null"_s)) << line.toStdString();

    // Lines as they stand: an empty one gets nothing, a broken one "Malformed request" with id 0.
    const ClientRun raw = runClient(home, u"raw"_s,
                                    "\nnot json\n[]\n{}\n"
                                    R"({"id":7.5,"method":"status","instanceNonce":"NONCE"})"
                                    "\n"
                                    R"({"id":8,"method":"status","instanceNonce":"NONCE","extra":true})"
                                    "\n");
    ASSERT_EQ(raw.exitCode, 0) << raw.errors.toStdString();
    // Six lines go in and five replies come out, as the empty line gets none. "not json", "[]",
    // "{}" and the id 7.5 give the four errors; the last line has an unknown key, which is
    // accepted.
    ASSERT_EQ(raw.replies.size(), 5);
    for (int i = 0; i < 4; ++i) {
        // The whole line is compared, so the order of the keys and the absence of spaces count
        // too. The id 7.5 is not echoed, since only a whole number serves as an id.
        EXPECT_EQ(raw.lines[i], uR"({"error":{"code":"bad_request","message":"Malformed request"},"id":0,"ok":false})"_s);
    }
    EXPECT_EQ(raw.replies[4].value(u"id"_s).toInt(), 8);
    EXPECT_TRUE(raw.replies[4].value(u"ok"_s).toBool());

    // Two requests in one write, and one over three.
    const QByteArray twoStatuses = "{\"id\":11,\"method\":\"status\"}\n{\"id\":12,\"method\":\"status\"}\n";
    const ClientRun batch = runClient(home, u"batch"_s, twoStatuses);
    ASSERT_EQ(batch.replies.size(), 2) << batch.errors.toStdString();
    // A set, because the two replies may arrive in either order.
    QSet<int> ids{batch.replies[0].value(u"id"_s).toInt(), batch.replies[1].value(u"id"_s).toInt()};
    EXPECT_EQ(ids, (QSet<int>{11, 12}));
    const ClientRun split = runClient(home, u"split"_s, "{\"id\":21,\"method\":\"status\"}\n");
    ASSERT_EQ(split.replies.size(), 1) << split.errors.toStdString();
    EXPECT_TRUE(split.replies[0].value(u"ok"_s).toBool());

    // Sixteen clients at once, each answered by its own ids.
    const ClientRun many = runClient(home, u"clients:16"_s, twoStatuses);
    ASSERT_EQ(many.exitCode, 0) << many.errors.toStdString();
    // Sixteen clients with two requests each make 32 lines.
    ASSERT_EQ(many.lines.size(), 32);
    // Groups the ids by the client's name, the part of a line before the first space. All clients
    // use the ids 11 and 12, so a reply sent to the wrong connection would leave some client with
    // an incomplete set.
    QMap<QString, QSet<int>> byClient;
    for (int i = 0; i < many.lines.size(); ++i)
        byClient[many.lines[i].section(u' ', 0, 0)].insert(many.replies[i].value(u"id"_s).toInt());
    EXPECT_EQ(byClient.size(), 16);
    for (const QSet<int>& clientIds : byClient)
        EXPECT_EQ(clientIds, (QSet<int>{11, 12}));

    // The program has to be gone before the files are looked for, as it is the quit that removes
    // them.
    endProgram(app);
    EXPECT_FALSE(QFileInfo::exists(discoveryFile(home))) << "the quit removes the discovery of this instance";
    EXPECT_FALSE(QFileInfo::exists(info->socketPath));
}

TEST(LocalApiExecutable, withTheSwitchOffTheDiscoverySaysSoAndNothingListens) {
    IsolatedHome home;
    AppProcess app(home.environment());
    app.start();
    ASSERT_TRUE(app.waitForLine(kStartUpEndedLine));
    std::optional<DiscoveryInfo> info;
    // No line announces the file when the API is off, so the test polls for up to 600 times 100
    // ms, a minute, and stops at the first file it can read. Collecting output serves as the
    // pause.
    for (int i = 0; i < 600 && !info; ++i) {
        app.collectFor(100ms);
        info = readDiscovery(home);
    }
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->apiEnabled);
    EXPECT_EQ(info->pid, app.pid());
    // The discovery still names a socket path, but nothing has been created there.
    EXPECT_FALSE(QFileInfo::exists(info->socketPath));
    EXPECT_EQ(app.countStartingWith(kListeningPrefix), 0);
    endProgram(app);
}

// Three programs share one runtime folder in turn: the owner is killed, the waiting one takes over
// and quits, and the third sweeps at its start. Each step uses what the one before left behind, so
// their order matters.
TEST(LocalApiExecutable, aSecondProgramWaitsAndTakesOverWhenTheFirstIsKilled) {
    IsolatedHome first;
    IsolatedHome second;
    enableApi(first);
    enableApi(second);
    QProcessEnvironment secondEnvironment = second.environment();
    // Only the runtime folder is shared, so the two compete for one API while each keeps its own
    // library and settings.
    secondEnvironment.insert(u"XDG_RUNTIME_DIR"_s, first.runtimeDir());

    // What dead instances left, and names the sweep must not touch.
    const QString folder = apiFolder(first);
    AppProcess owner(first.environment());
    owner.start();
    ASSERT_TRUE(owner.waitForLineStartingWith(kListeningPrefix));
    const std::optional<DiscoveryInfo> ownerInfo = readDiscovery(first);
    ASSERT_TRUE(ownerInfo);

    AppProcess waiter(secondEnvironment);
    waiter.start();
    ASSERT_TRUE(waiter.waitForLine(kWaitingLine)) << waiter.rawOutput().toStdString();
    // Leaves time for further tries, so that a message repeated with each of them would show in
    // the count.
    waiter.collectFor(2500ms);
    EXPECT_EQ(waiter.count(kWaitingLine), 1) << "once per wait, not per retry";
    EXPECT_EQ(readDiscovery(first), ownerInfo) << "a waiting instance never writes the discovery file";

    // SIGKILL cannot be caught, so the owner has no chance to remove its socket or its discovery
    // file. The waiting program must notice by itself that the owner is gone.
    owner.sendSignal(SIGKILL);
    ASSERT_TRUE(owner.waitForExit());
    ASSERT_TRUE(waiter.waitForLineStartingWith(kListeningPrefix)) << waiter.rawOutput().toStdString();
    const std::optional<DiscoveryInfo> taken = readDiscovery(first);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->pid, waiter.pid());
    EXPECT_TRUE(taken->apiEnabled);
    // With a nonce of its own, the new owner can refuse requests meant for the old one.
    EXPECT_NE(taken->instanceNonce, ownerInfo->instanceNonce);
    const ClientRun run = runClient(first, u"each"_s, "{\"id\":1,\"method\":\"status\"}\n");
    ASSERT_EQ(run.replies.size(), 1) << run.errors.toStdString();
    // The client reads the same discovery file as before, and the process id in the reply proves
    // that the new owner answers.
    EXPECT_EQ(run.replies[0].value(u"result"_s).toObject().value(u"pid"_s).toInteger(), waiter.pid());
    EXPECT_TRUE(QFileInfo::exists(ownerInfo->socketPath)) << "a killed owner leaves its socket";

    // The next launch sweeps the sockets of processes that are gone, and
    // nothing else.
    endProgram(waiter);
    // Has the form of a real endpoint name with the id of no process, so the next launch should
    // remove it.
    const QString dead = folder + u"/api-%1-ABCDEF012345.sock"_s.arg(deadProcessID());
    leaveSocketFile(dead);
    // These are real sockets, so their names alone must keep them: one has a part too many, one
    // has letters for the process id, one has a suffix that is not hexadecimal, and two carry the
    // id of a running process, namely 1 and the test's own.
    const QStringList kept{u"api-12-34-56.sock"_s, u"api-x-1.sock"_s, u"api-1-ABC.sock"_s, u"api-77-XYZ.sock"_s,
                           u"api-%1-ABC.sock"_s.arg(::getpid())};
    for (const QString& name : kept)
        leaveSocketFile(folder + u'/' + name);
    // The name would qualify for removal; only the kind of file differs. It is kept, so the sweep
    // has to look at the file itself and not just at its name.
    const QString plainFile = folder + u"/api-%1-ABCDEF012346.sock"_s.arg(deadProcessID());
    writeFileBytes(plainFile, "not a socket");
    AppProcess third(secondEnvironment);
    third.start();
    ASSERT_TRUE(third.waitForLineStartingWith(kListeningPrefix));
    // The two are the killed owner's socket and `dead`. The second program ended in the regular
    // way and left none to count.
    EXPECT_EQ(third.count(u"[LocalAPI] Removed 2 stale endpoint(s) of exited instances"_s), 1)
        << third.rawOutput().toStdString();
    EXPECT_FALSE(QFileInfo::exists(ownerInfo->socketPath));
    EXPECT_FALSE(QFileInfo::exists(dead));
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(folder + u'/' + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(plainFile));
    endProgram(third);
}

TEST(LocalApiExecutable, aSocketPathLongerThanAnAddressHoldsLeavesTheApiIdle) {
    // The socket's path is the runtime folder's plus 36 bytes and the
    // process id's digits; the child's id has as many digits as ours, most
    // likely. The expectation follows the id the child got.
    const auto digits = [](qint64 pid) { return static_cast<qsizetype>(QString::number(pid).size()); };
    // 107 bytes is the longest path that fits with its terminating zero into the 108 bytes Linux
    // has for it; 108 is the first that does not.
    for (const qsizetype wanted : {qsizetype(107), qsizetype(108)}) {
        IsolatedHome home;
        enableApi(home);
        QString runtime = home.home.file(u"r"_s);
        // With a process id of five digits and 107 wanted, the runtime folder's path must have 107
        // - 36 - 5 = 66 characters.
        const qsizetype length = wanted - 36 - digits(::getpid());
        // The folder is padded with "x" up to the length, so the home's path must be shorter than
        // that. A test run from a very deep temporary folder fails here and not with a puzzling
        // result later.
        ASSERT_LT(runtime.size(), length);
        runtime += QString(length - runtime.size(), u'x');
        QDir().mkpath(runtime);
        // A runtime directory should be open to its user alone, so the mode is set explicitly and
        // does not depend on the umask.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = home.environment();
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        AppProcess app(environment);
        app.start();
        // Computed again with the child's real id. If the test is 99999 and the child 100000, the
        // case meant for 107 comes out at 108 and has to take the other branch.
        const qsizetype actual = runtime.size() + 36 + digits(app.pid());
        if (actual <= LocalAPI::kMaximumSocketPathBytes) {
            EXPECT_TRUE(app.waitForLineStartingWith(kListeningPrefix)) << actual;
        } else {
            EXPECT_TRUE(app.waitForLine(u"[LocalAPI] Socket path too long (%1 > 107)"_s.arg(actual)))
                << app.rawOutput().toStdString();
            // Waits on after the message, so that a late attempt to listen would still be seen.
            app.collectFor(1500ms);
            EXPECT_EQ(app.countStartingWith(kListeningPrefix), 0);
        }
        endProgram(app);
    }
}

TEST(LocalApiExecutable, floodsEndOnlyTheirOwnConnections) {
    IsolatedHome home;
    enableApi(home);
    AppProcess app(home.environment());
    app.start();
    ASSERT_TRUE(app.waitForLineStartingWith(kListeningPrefix));

    // 32 MiB without a line feed are still a line; more end the connection
    // (the line feed of a flood comes only after 100 MB, never in the read
    // that passes the bound).
    const ClientRun atLimit = runClient(home, u"nolf:33554432"_s, {});
    // 33554432 is 32 times 1048576, exactly the bound. The bytes are taken as a line that is no
    // request: it gets the usual error, and the connection stays open.
    EXPECT_EQ(atLimit.lines,
              (QStringList{uR"({"error":{"code":"bad_request","message":"Malformed request"},"id":0,"ok":false})"_s,
                           u"open"_s}))
        << atLimit.errors.toStdString();
    const ClientRun longFlood = runClient(home, u"nolf:104857600"_s, {});
    // 104857600 bytes are 100 MiB, well past the bound. The connection ends without an error
    // reply, so "closed" is the only line.
    EXPECT_EQ(longFlood.lines, QStringList{u"closed"_s}) << longFlood.errors.toStdString();

    // A client that never reads its replies is ended once 64 MiB wait for it.
    const ClientRun unread = runClient(home, u"unread:104857600"_s, {});
    // A single line means that the client saw its connection end. How much it had sent by then
    // depends on buffers and timing, so the figure after "closed after" is not compared.
    ASSERT_EQ(unread.lines.size(), 1) << unread.errors.toStdString();
    EXPECT_TRUE(unread.lines[0].startsWith(u"closed after "_s)) << unread.lines[0].toStdString();

    // A new connection to the same process is answered, so the floods before cost neither the
    // program nor its listening socket.
    const ClientRun after = runClient(home, u"each"_s, "{\"id\":5,\"method\":\"status\"}\n");
    ASSERT_EQ(after.replies.size(), 1);
    EXPECT_TRUE(after.replies[0].value(u"ok"_s).toBool());
    endProgram(app);
}

TEST(LocalApiExecutable, refusesAClientOfAnotherUser) {
    IsolatedHome home;
    enableApi(home);
    AppProcess app(home.environment());
    app.start();
    ASSERT_TRUE(app.waitForLineStartingWith(kListeningPrefix));
    const std::optional<DiscoveryInfo> info = readDiscovery(home);
    ASSERT_TRUE(info);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path fits without a check, because the program has bound this very path. The zeroed
    // address supplies the terminator.
    const QByteArray path = QFile::encodeName(info->socketPath);
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    // The request is valid and carries the right nonce, so the user id of the sender is the only
    // ground left for refusing it.
    const QByteArray request =
        "{\"id\":1,\"method\":\"status\",\"instanceNonce\":\"" + info->instanceNonce.toLatin1() + "\"}\n";

    const std::optional<int> exit = OtherUserChild::sendUnanswered(address, request);
    // Elsewhere the test may be skipped, but on CI it goes on to the check below, so a missing
    // ability shows as a failure there and not as a silent skip.
    if (exit == OtherUserChild::kOtherUserUnavailable && !qEnvironmentVariableIsSet("CI"))
        GTEST_SKIP() << "this system does not let a child keep its access under another user id";
    EXPECT_EQ(exit, 0);
    // The log line shows that the program itself turned the connection away, and that the request
    // did not go unanswered for some other reason.
    EXPECT_TRUE(app.waitForLine(u"[LocalAPI] Refused a connection of another user"_s));
    // The program's own user is still served.
    const ClientRun run = runClient(home, u"each"_s, "{\"id\":2,\"method\":\"status\"}\n");
    ASSERT_EQ(run.replies.size(), 1);
    EXPECT_TRUE(run.replies[0].value(u"ok"_s).toBool());
    endProgram(app);
}

#ifdef LOCALAPI_TEST_HAS_MODEL_GEN
// Runs through the API in an order that matters: the switch to the speech recogniser and to
// English must come before the transcription, and the note the transcription creates is what
// speaker identification and the last lookup work on.
TEST(LocalApiExecutable, answersNotesModelsLanguagesTranscriptionAndSpeakers) {
    IsolatedHome home;
    enableApi(home);
    writeFileBytes(home.indexFile(), '[' + noteRow(1, u"The brown fox ran home"_s) + ',' +
                                    noteRow(2, u"Notes from the garden"_s) + ',' +
                                    noteRow(3, u"A brown leaf in the bin"_s, true) + ']');
    // Virevid Small, installed: its files at their sizes, the weights a
    // generated model the library loads.
    const QString store = home.home.file(u"data/Murmurscribe/Models"_s);
    ModelStoreFixture::makeVirevidInstall(store, VirevidModel::small, VirevidModelFormat::q8_0);
    const VirevidSmallWeightFile weights;
    const QString installedWeights = store + u'/' + VirevidSmallWeightFile::kFileName;
    // QFile::copy does not overwrite, so the placeholder from the fixture is removed first.
    ASSERT_TRUE(QFile::remove(installedWeights) && QFile::copy(weights.path, installedWeights));
    const QString speech = home.home.file(u"Downloads/Team call.wav"_s);
    // Makes the folder before the recording is written into it.
    QDir().mkpath(QFileInfo(speech).path());
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(speech, SpeechFixtures::kSentence));
    // Speaker identification fetches its models first: the user's catalogue
    // names a loopback server that answers nothing, so the test never
    // reaches the network and the run ends in a download failure.
    writeFileBytes(home.home.file(u"config/Murmurscribe/model-server.json"_s),
                   R"({"origin": "https://127.0.0.1:9", "files": {
                         "speaker-segmentation": {"path": "/segmentation/model.onnx", "publishedDigest": true},
                         "speaker-embedding": {"path": "/embedding/model.onnx", "publishedDigest": true}}})");

    AppProcess app(home.environment());
    app.start();
    ASSERT_TRUE(app.waitForLineStartingWith(kListeningPrefix));

    // The library, newest first and without the Recycle Bin.
    const ClientRun notes = runClient(
        home, u"each"_s,
        requestLine(1, u"history.list"_s, {{u"limit"_s, 5}}) +
            requestLine(2, u"history.search"_s, {{u"query"_s, u"brown"_s}}) +
            requestLine(3, u"history.get"_s, {{u"id"_s, seededNoteId(2)}}) +
            requestLine(4, u"history.search"_s, QJsonObject{}) +
            requestLine(5, u"history.get"_s, {{u"id"_s, u"not-a-note"_s}}));
    ASSERT_EQ(notes.replies.size(), 5) << notes.errors.toStdString();
    const QJsonArray listed = resultOf(notes.replies[0]).value(u"items"_s).toArray();
    // The limit of 5 is above the number of notes, so the two listed are all there are outside the
    // Recycle Bin. Row 2 comes first as the newer one.
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].toObject().value(u"id"_s).toString(), seededNoteId(2));
    EXPECT_EQ(listed[1].toObject().value(u"id"_s).toString(), seededNoteId(1));
    const QJsonArray hits = resultOf(notes.replies[1]).value(u"items"_s).toArray();
    // "brown" occurs in rows 1 and 3, but row 3 is in the Recycle Bin, so the search finds one
    // note.
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].toObject().value(u"id"_s).toString(), seededNoteId(1));
    EXPECT_EQ(resultOf(notes.replies[2]).value(u"text"_s).toString(), u"Notes from the garden"_s);
    // The fourth request was sent without any parameters, and the error names the one that is
    // missing.
    EXPECT_EQ(errorOf(notes.replies[3]).value(u"message"_s).toString(), u"Missing query"_s);
    EXPECT_EQ(errorOf(notes.replies[4]).value(u"code"_s).toString(), u"bad_request"_s);

    // Models and languages: Virevid Small loads from the store, then the
    // system speech recogniser takes over in English.
    const ClientRun virevid = runClient(home, u"each"_s, requestLine(6, u"models.select"_s, {{u"id"_s, u"virevid-small"_s}}));
    ASSERT_EQ(virevid.replies.size(), 1) << virevid.errors.toStdString();
    EXPECT_EQ(resultOf(virevid.replies[0]), (QJsonObject{{u"ok"_s, true}})) << virevid.lines[0].toStdString();
    // The switch returns once it is made; the model loads after it.
    QJsonObject loaded;
    // Asks for the status about every 100 ms until the model is loaded or the time is up. `loaded`
    // keeps the last status either way, so the checks after the loop fail with the state the
    // program was in.
    for (QDeadlineTimer deadline(kHangBound); !deadline.hasExpired();) {
        const ClientRun poll = runClient(home, u"each"_s, requestLine(7, u"status"_s));
        ASSERT_EQ(poll.replies.size(), 1) << poll.errors.toStdString();
        loaded = resultOf(poll.replies[0]);
        if (loaded.value(u"modelLoaded"_s).toBool())
            break;
        app.collectFor(100ms);
    }
    EXPECT_TRUE(loaded.value(u"modelLoaded"_s).toBool()) << app.rawOutput().toStdString();
    EXPECT_TRUE(loaded.value(u"canTranscribe"_s).toBool());
    EXPECT_EQ(loaded.value(u"backend"_s).toString(), u"virevid"_s);
    EXPECT_EQ(loaded.value(u"modelDisplayName"_s).toString(), u"Virevid Small"_s);

    const ClientRun switches =
        runClient(home, u"each"_s,
                  requestLine(8, u"models.select"_s, {{u"id"_s, u"apple-speechtranscriber"_s}}) +
                      requestLine(9, u"language.select"_s, {{u"code"_s, u"en"_s}}) + requestLine(10, u"status"_s) +
                      requestLine(11, u"models.select"_s, {{u"id"_s, u"no-such-model"_s}}));
    // The requests go one at a time, so the status with id 10 already reflects the model and the
    // language chosen just before it.
    ASSERT_EQ(switches.replies.size(), 4) << switches.errors.toStdString();
    EXPECT_EQ(resultOf(switches.replies[0]), (QJsonObject{{u"ok"_s, true}})) << switches.lines[0].toStdString();
    EXPECT_EQ(resultOf(switches.replies[1]), (QJsonObject{{u"ok"_s, true}})) << switches.lines[1].toStdString();
    EXPECT_EQ(resultOf(switches.replies[2]).value(u"backend"_s).toString(), u"appleSpeechTranscriber"_s);
    EXPECT_EQ(resultOf(switches.replies[2]).value(u"activeLanguage"_s).toString(), u"en"_s);
    // An unknown model id is refused with an error, in contrast to the two valid choices before
    // it.
    EXPECT_EQ(errorOf(switches.replies[3]).value(u"code"_s).toString(), u"bad_request"_s);

    // A transcription waits on its own: a status sent after it on the same
    // connection is answered first.
    const ClientRun transcription = runClient(home, u"batch"_s,
                                              requestLine(12, u"transcribe"_s, {{u"path"_s, speech}}) +
                                                  requestLine(13, u"status"_s));
    ASSERT_EQ(transcription.replies.size(), 2) << transcription.errors.toStdString();
    // Replies are listed as they arrive. The status with id 13 was sent second and stands first,
    // so the transcription did not hold up the connection.
    EXPECT_EQ(transcription.replies[0].value(u"id"_s).toInt(), 13);
    const QJsonObject transcribed = resultOf(transcription.replies[1]);
    EXPECT_EQ(transcription.replies[1].value(u"id"_s).toInt(), 12) << transcription.lines[1].toStdString();
    // What the recogniser makes of synthetic speech varies; that it heard words does not.
    EXPECT_TRUE(transcribed.value(u"text"_s).toString().contains(QRegularExpression(u"[a-z]{3,}"_s)))
        << transcription.lines[1].toStdString();
    EXPECT_EQ(transcribed.value(u"route"_s).toObject().value(u"backend"_s).toString(), u"appleSpeechTranscriber"_s);
    const QString noteOfFile = transcribed.value(u"messageId"_s).toString();
    // An id of UUID length shows that the transcription was stored as a note; the requests below
    // look it up by this id.
    EXPECT_EQ(noteOfFile.size(), 36);

    // The note is in the library now; speaker identification cannot fetch its
    // models, fails, and leaves the note's text as it was.
    const ClientRun after = runClient(home, u"each"_s,
                                      requestLine(14, u"status"_s) +
                                          requestLine(15, u"speakers.run"_s, {{u"id"_s, noteOfFile}}) +
                                          requestLine(16, u"history.get"_s, {{u"id"_s, noteOfFile}}));
    ASSERT_EQ(after.replies.size(), 3) << after.errors.toStdString();
    // The two notes from the index that are not in the Recycle Bin, plus the one just transcribed.
    EXPECT_EQ(resultOf(after.replies[0]).value(u"messageCount"_s).toInt(), 3);
    // The note is fetched after the speaker run has been answered, so equal text means that the
    // failed run changed nothing in it.
    EXPECT_EQ(resultOf(after.replies[2]).value(u"text"_s), transcribed.value(u"text"_s));
    EXPECT_EQ(errorOf(after.replies[1]).value(u"code"_s).toString(), u"speaker_detection_failed"_s)
        << after.lines[1].toStdString();
    // The code alone would also fit other failures of the run; the word "download" ties it to the
    // models that could not be fetched.
    EXPECT_TRUE(errorOf(after.replies[1]).value(u"message"_s).toString().contains(u"download"_s))
        << after.lines[1].toStdString();
    endProgram(app);
}
#endif
