#pragma once

// Complete for the meta-object, which returns the type to QML.
#include "ui/shortcuts/ShortcutsContentViewModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Makes the shortcuts page's view model on each visit, so that a visit
// starts from the stored settings and leaving the page drops its recorders.
// The services outlive every page. GUI thread.
class ShortcutsPageFactory final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
public:
    explicit ShortcutsPageFactory(ShortcutsContentViewModel::Services services, QObject* parent = nullptr);

    // A new page owned by `owner`, the page's item, and gone with it.
    Q_INVOKABLE ShortcutsContentViewModel* makePage(QObject* owner);

private:
    ShortcutsContentViewModel::Services m_services;
};
