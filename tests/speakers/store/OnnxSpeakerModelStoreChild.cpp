// Test-only program for the cross-process test of the ONNX speaker model
// store:
//   install <application support folder> <segmentation file> <embedding file>
//                     prints "waiting", installs the two files as checked
//                     downloads under the install lock, then prints
//                     "installed".
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "models/ModelDigest.h"
#include "speakers/store/OnnxSpeakerModelStore.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

OnnxSpeakerModelStore::CheckedFile checkedFile(const QString& relativePath, const QString& payload) {
    return {relativePath, payload, QFileInfo(payload).size(),
            fileDigestHex(LinuxFileOps::shared(), payload, DigestAlgorithm::sha256)};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 || args.at(1) != QStringLiteral("install"))
        return 2;
    try {
        OnnxSpeakerModelStore store(LinuxFileOps::shared(), SystemClock::shared(), args.at(2), std::nullopt);
        const std::vector<OnnxSpeakerModelStore::CheckedFile> checked {
            checkedFile(OnnxSpeakerModelSpec::segmentationPath(), args.at(3)),
            checkedFile(OnnxSpeakerModelSpec::embeddingPath(), args.at(4))};
        say("waiting");
        store.installCheckedFiles(checked);
        say("installed");
        return 0;
    } catch (const std::exception& error) {
        std::printf("failed %s\n", error.what());
        return 1;
    }
}
