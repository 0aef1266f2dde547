// Test-only program: runs one resumable transfer of the artifact it is given
// (identifier, transactions root, address, size, digest, trusted
// certificate) and prints
// "done" or the error's code, as the program would, so that a test can kill
// it with SIGKILL in the middle of the body.
#include "core/Clock.h"
#include "core/Error.h"
#include "core/LinuxFileOps.h"
#include "models/transfer/ResumableModelDownload.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QSslCertificate>
#include <QTimer>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

QCoro::Task<> transferOnce(std::shared_ptr<ResumableModelDownload> transfer) {
    try {
        co_await transfer->start();
        std::printf("done\n");
    } catch (const Error& error) {
        std::printf("failed %s\n", error.code().toUtf8().constData());
    }
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7)
        return 2;
    ResumableTransferOptions options;
    options.extraCertificateAuthorities = QSslCertificate::fromPath(args.at(6));
    const ResumableModelDownloadArtifact artifact {args.at(1), args.at(5), QUrl(args.at(3)),
                                                   args.at(4).toLongLong(), args.at(5), args.at(2)};
    std::shared_ptr<ResumableModelDownload> transfer =
        ResumableModelDownload::make(LinuxFileOps::shared(), SystemClock::shared(), artifact, {}, options);
    QTimer::singleShot(0, [transfer] { transferOnce(transfer); });
    return app.exec();
}
