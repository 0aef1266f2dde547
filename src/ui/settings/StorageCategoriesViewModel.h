/*
 * Declares the object through which QML reaches the storage card's rows and shared labels. The
 * rows are created in the constructor and stay the same objects for the life of this one, which is
 * why their properties are CONSTANT and have no change signal. What does change, such as a size,
 * is signalled by the row itself.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Declarations are enough for the pointers below. The code moc generates for the properties needs
// the full types, which the Q_MOC_INCLUDE lines supply.
class StorageCategoryRowViewModel;
class StorageLegacyRowViewModel;
struct SettingsPageServices;

// The storage section's category rows, legacy files and Recycle Bin entry:
// one row view model per category in the order the card shows them, the
// legacy row and the texts the rows share. GUI thread.
class StorageCategoriesViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
    Q_MOC_INCLUDE("ui/settings/StorageCategoryRowViewModel.h")
    Q_MOC_INCLUDE("ui/settings/StorageLegacyRowViewModel.h")
    Q_PROPERTY(StorageCategoryRowViewModel* recordings READ recordings CONSTANT)
    Q_PROPERTY(StorageCategoryRowViewModel* meetings READ meetings CONSTANT)
    Q_PROPERTY(StorageCategoryRowViewModel* importedAudio READ importedAudio CONSTANT)
    Q_PROPERTY(StorageCategoryRowViewModel* videoExtractedAudio READ videoExtractedAudio CONSTANT)
    Q_PROPERTY(StorageLegacyRowViewModel* legacy READ legacy CONSTANT)
    Q_PROPERTY(QString openFolderText READ openFolderText CONSTANT)
    Q_PROPERTY(QString showFolderText READ showFolderText CONSTANT)
    Q_PROPERTY(QString deleteAllText READ deleteAllText CONSTANT)
    Q_PROPERTY(QString recycleBinText READ recycleBinText CONSTANT)
public:
    // The struct is read only during construction, but the rows keep references to the services in
    // it. Those must outlive this object: a category row still on screen reports to the size model
    // from its destructor.
    explicit StorageCategoriesViewModel(const SettingsPageServices& services, QObject* parent = nullptr);

    // Not null, and still owned by this object; callers must not delete the row.
    StorageCategoryRowViewModel* recordings() const { return m_recordings; }
    StorageCategoryRowViewModel* meetings() const { return m_meetings; }
    StorageCategoryRowViewModel* importedAudio() const { return m_importedAudio; }
    StorageCategoryRowViewModel* videoExtractedAudio() const { return m_videoExtractedAudio; }
    StorageLegacyRowViewModel* legacy() const { return m_legacy; }

    // Static because the labels depend on no row. As CONSTANT properties they are not read again
    // by a binding when the language changes.
    static QString openFolderText();
    static QString showFolderText();
    static QString deleteAllText();
    static QString recycleBinText();

private:
    // Plain pointers without a delete, since the QObject parent frees the rows. The constructor
    // initialises them in this order.
    StorageCategoryRowViewModel* m_recordings;
    StorageCategoryRowViewModel* m_meetings;
    StorageCategoryRowViewModel* m_importedAudio;
    StorageCategoryRowViewModel* m_videoExtractedAudio;
    StorageLegacyRowViewModel* m_legacy;
};
