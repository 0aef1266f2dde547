#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class DesktopOpener;
struct Notice;
struct SettingsPageServices;

// The acknowledgements page: the model and software notices and the licence
// texts. Made anew for each opening of the page, over the process's notices,
// which are read once. Each notice is a map of "title", "body" and "links"
// (maps of "label" and "url", the unparsable addresses left out); each
// licence text a map of "id", "title" and "text". GUI thread.
class AcknowledgementsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString doneText READ doneText CONSTANT)
    Q_PROPERTY(QString modelsHeading READ modelsHeading CONSTANT)
    Q_PROPERTY(QString softwareHeading READ softwareHeading CONSTANT)
    Q_PROPERTY(QString licensesHeading READ licensesHeading CONSTANT)
    Q_PROPERTY(QVariantList modelNotices READ modelNotices CONSTANT)
    Q_PROPERTY(QVariantList softwareNotices READ softwareNotices CONSTANT)
    Q_PROPERTY(QVariantList licenseDocuments READ licenseDocuments CONSTANT)
public:
    explicit AcknowledgementsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);

    // The notices as the page shows them, the links whose address does not
    // parse left out.
    static QVariantList noticeList(const QList<Notice>& notices);

    QString title() const;
    QString doneText() const;
    QString modelsHeading() const;
    QString softwareHeading() const;
    QString licensesHeading() const;
    QVariantList modelNotices() const { return m_modelNotices; }
    QVariantList softwareNotices() const { return m_softwareNotices; }
    QVariantList licenseDocuments() const { return m_licenseDocuments; }

    // A notice's link in the user's browser.
    Q_INVOKABLE void openLink(const QString& url);

private:
    DesktopOpener& m_desktop;
    QVariantList m_modelNotices;
    QVariantList m_softwareNotices;
    QVariantList m_licenseDocuments;
};
