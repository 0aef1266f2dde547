#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class BackgroundQueue;
class Workspace;

// The legacy files row: the bytes of the recordings earlier versions left
// directly in the Documents folder, measured on the background queue each
// time the row comes on screen, and that folder in the file manager. GUI
// thread; only the listing runs elsewhere.
class StorageLegacyRowViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the storage section")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY storageSizeChanged)
public:
    using DocumentsFolder = std::function<std::optional<QString>()>;

    StorageLegacyRowViewModel(BackgroundQueue& background, Workspace& workspace, DocumentsFolder documentsFolder,
                              QObject* parent = nullptr);

    static QString title();
    static QString description();
    qint64 storageSize() const { return m_storageSize; }
    QString sizeText() const;

    // Whether a file of the folder is a legacy recording: "output_" then
    // anything, ending in ".wav" or ".m4a", case counted.
    static bool isLegacyFileName(const QString& name);
    // The legacy recordings' bytes among the folder's direct files; 0 when
    // it cannot be listed. Any thread.
    static qint64 legacyFilesSize(const QString& folder);

    // Measures again on each arrival; leaving only ends the counting.
    Q_INVOKABLE void setOnScreen(bool onScreen);
    Q_INVOKABLE void openDocumentsFolder();

Q_SIGNALS:
    void storageSizeChanged();

private:
    void measureLegacyFiles();
    void setStorageSize(qint64 bytes);

    BackgroundQueue& m_background;
    Workspace& m_workspace;
    DocumentsFolder m_documentsFolder;
    qint64 m_storageSize = 0;
    bool m_onScreen = false;
};
