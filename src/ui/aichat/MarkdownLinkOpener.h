#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class DesktopOpener;

// Opens the links of a rendered reply in the user's browser when the user
// clicks one. A reply is the model's text, so only web and mail addresses
// are handed on: a file or an application's own scheme is never opened from
// it. GUI thread.
class MarkdownLinkOpener final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
public:
    explicit MarkdownLinkOpener(DesktopOpener& desktop, QObject* parent = nullptr);

    // Whether a link of a reply may be opened.
    static bool opens(const QString& link);

    Q_INVOKABLE void open(const QString& link);

private:
    DesktopOpener& m_desktop;
};
