#include "audio/RecordingTemporaryFiles.h"

#include "platform/tempdir/TemporaryFolders.h"

#include <QUuid>

using namespace Qt::Literals::StringLiterals;

QString recordingTemporaryFilePath(TemporaryFolders& folders, QStringView prefix) {
    const QString folder = folders.folder(QString::fromUtf16(kRecordingTemporaryFolderName));
    return folder + u'/' + prefix.toString() + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".wav"_s;
}
