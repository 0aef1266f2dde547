/*
 * Checks a model folder's entries on disk and returns their bare names, not full paths.
 */
#include "runtimes/onnxspeech/OnnxSpeechModelFolder.h"

#include "runtimes/mlx/MlxError.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

// Order is preference: if both names exist, the earlier wins. An empty list finds nothing and
// throws too.
QString OnnxSpeechModelFolder::requireFirstFile(const QStringList& names) const {
    for (const QString& name : names) {
        if (QFileInfo(path(name)).isFile())
            return name;
    }
    throw MlxLoaderError::unreadableModel(u"the model folder has no "_s + names.join(u" or "_s));
}

QString OnnxSpeechModelFolder::requireFolder(const QString& name) const {
    if (!QFileInfo(path(name)).isDir())
        throw MlxLoaderError::unreadableModel(u"the model folder has no folder "_s + name);
    return name;
}
