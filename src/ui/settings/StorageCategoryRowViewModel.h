#pragma once

#include "state/ManagedAudioStorageCategory.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class DialogService;
class ManagedStorageSizeModel;
class VirevidState;

// One storage category's row: its size as the shared size model measures it,
// its folder in the file manager and the move of all its notes to the
// Recycle Bin. It counts itself on screen with the size model while its view
// says so, and no longer once it goes. GUI thread.
class StorageCategoryRowViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the storage section")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString iconName READ iconName CONSTANT)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY sizeTextChanged)
    // Computed when the menu opens, not kept current while it is closed.
    Q_PROPERTY(bool canDeleteAll READ canDeleteAll NOTIFY canDeleteAllChanged)
public:
    StorageCategoryRowViewModel(ManagedAudioStorageCategory category, VirevidState& state,
                                ManagedStorageSizeModel& sizes, DialogService& dialogs, QObject* parent = nullptr);
    ~StorageCategoryRowViewModel() override;

    ManagedAudioStorageCategory category() const { return m_category; }
    QString title() const;
    QString iconName() const;
    QString sizeText() const { return m_sizeText; }
    bool canDeleteAll() const { return m_canDeleteAll; }

    // The row came on screen or left it; repeats of the same answer count once.
    Q_INVOKABLE void setOnScreen(bool onScreen);
    // The category's audio folder in the file manager, made first when it is
    // missing; nothing without a library folder.
    Q_INVOKABLE void openCategoryFolder();
    // The context menu is about to show: whether the category has notes to
    // delete while nothing records or transcribes.
    Q_INVOKABLE void menuOpening();
    // Asks first; Delete moves the category's notes to the Recycle Bin.
    Q_INVOKABLE void confirmDeleteAll();

Q_SIGNALS:
    void sizeTextChanged();
    void canDeleteAllChanged();

private:
    void sizesChanged();

    const ManagedAudioStorageCategory m_category;
    VirevidState& m_state;
    ManagedStorageSizeModel& m_sizes;
    DialogService& m_dialogs;
    QString m_sizeText;
    bool m_canDeleteAll = false;
    bool m_onScreen = false;
};
