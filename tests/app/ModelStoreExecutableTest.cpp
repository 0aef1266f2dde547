// The real program's model store at start: the manager's clean-ups run in
// the composition root, over the user's own store only.
#include "support/AppProcess.h"
#include "support/IsolatedHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

void writeModelStoreFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size)) << path.toStdString();
}

} // namespace

TEST(ModelStoreExecutable, startRemovesStagingLeftoversAndLeavesTransfersAndSharedTemporaryFiles) {
    IsolatedHome home;
    const QString store = home.home.file(u"data/Murmurscribe/Models"_s);
    writeModelStoreFile(store + u"/.virevid-install-small-5B0E9E7A-1C2D-4E5F-8A9B-0C1D2E3F4A5B/ggml-small.bin"_s, 10);
    writeModelStoreFile(store + u"/.downloads/virevid-ggml-small/payload.part"_s, 10);
    // A stale-looking archive in the temporary folder other programs share.
    const QString sharedTemporary = home.home.file(u"shared-tmp"_s);
    const QString foreignArchive = sharedTemporary + u"/5B0E9E7A-1C2D-4E5F-8A9B-0C1D2E3F4A5B.zip"_s;
    writeModelStoreFile(foreignArchive, 10);

    QProcessEnvironment environment = home.environment();
    environment.insert(u"TMPDIR"_s, sharedTemporary);
    AppProcess app(environment);
    app.start();
    ASSERT_TRUE(app.waitForLine(u"VirevidState initialization completed"_s));
    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());

    // Only the transfers stay, beside the language models' folder, which the
    // start makes when it is missing.
    EXPECT_EQ(QDir(store).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList {u".downloads"_s, u"LLM"_s}));
    EXPECT_TRUE(QFileInfo::exists(store + u"/.downloads/virevid-ggml-small/payload.part"_s));
    EXPECT_TRUE(QFileInfo::exists(foreignArchive));
}
