#pragma once

#include "models/ModelCatalogue.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class FileOps;
class Workspace;

// The card of a model folder an earlier release left behind: its name, size,
// a reveal and a one-click deletion. A failed removal is not shown; the
// section lists the folders again after every attempt. GUI thread.
class DeprecatedModelCardViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the speech model section")
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(QString approximateSize READ approximateSize CONSTANT)
    Q_PROPERTY(QString deprecatedLabel READ deprecatedLabel CONSTANT)
    Q_PROPERTY(QString deleteHelp READ deleteHelp CONSTANT)
    Q_PROPERTY(QString showInFinderText READ showInFinderText CONSTANT)

public:
    DeprecatedModelCardViewModel(DeprecatedModel model, FileOps& files, Workspace& workspace,
                                 std::function<void()> onDeleted, QObject* parent = nullptr);

    QString displayName() const { return m_model.displayName; }
    QString approximateSize() const { return m_model.approximateSize; }
    QString deprecatedLabel() const;
    QString deleteHelp() const;
    QString showInFinderText() const;

    // Removes the folder without asking; whatever happens, the section hears
    // of the attempt once.
    Q_INVOKABLE void deleteModel();
    Q_INVOKABLE void showInFinder();

private:
    DeprecatedModel m_model;
    FileOps& m_files;
    Workspace& m_workspace;
    std::function<void()> m_onDeleted;
};
