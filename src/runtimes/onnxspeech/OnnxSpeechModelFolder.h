#pragma once

#include <QString>
#include <QStringList>

// The files of an ONNX model folder, found by name. Whatever is missing is a
// MlxLoaderError unreadableModel naming the file, never the folder's path.
class OnnxSpeechModelFolder {
public:
    explicit OnnxSpeechModelFolder(QString folder) : m_folder(std::move(folder)) {}

    // The first of `names` that is a regular file in the folder.
    QString requireFirstFile(const QStringList& names) const;
    // `name` must be a folder inside it.
    QString requireFolder(const QString& name) const;
    QString path(const QString& name) const { return m_folder + u'/' + name; }

private:
    QString m_folder;
};
