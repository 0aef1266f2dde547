// A process that records the default source of the sound server it is
// given into a WAV file until it is killed. The kill test's child.

#include "audio/recorder/PulseRecorderRig.h"
#include "support/RunTask.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: recorder_kill_child <server> <file>\n");
        return 2;
    }
    PulseRecorderRig rig(QString::fromLocal8Bit(argv[1]));
    runTask(rig.recorder->startRecording(QString::fromLocal8Bit(argv[2]), false, std::nullopt));
    std::printf("recording\n");
    std::fflush(stdout);
    return application.exec();
}
