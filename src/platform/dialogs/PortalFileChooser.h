#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>

struct FilePanelSpec;

// One rule of a portal file filter: kind 0 is a glob ("*.mp3"), 1 a MIME type.
struct PortalFileFilterRule {
    uint kind = 0;
    QString pattern;
    bool operator==(const PortalFileFilterRule&) const = default;
};
// A named filter as the portal's OpenFile takes it, "(sa(us))".
struct PortalFileFilter {
    QString name;
    QList<PortalFileFilterRule> rules;
    bool operator==(const PortalFileFilter&) const = default;
};
Q_DECLARE_METATYPE(PortalFileFilterRule)
Q_DECLARE_METATYPE(PortalFileFilter)
QDBusArgument& operator<<(QDBusArgument& argument, const PortalFileFilterRule& rule);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFileFilterRule& rule);
QDBusArgument& operator<<(QDBusArgument& argument, const PortalFileFilter& filter);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFileFilter& filter);
// Makes the filter types known to QtDBus; any number of times.
void registerPortalFileFilterTypes();

// One open panel through the desktop portal's FileChooser
// (org.freedesktop.portal.FileChooser.OpenFile): the desktop's own panel,
// which also works from a sandbox. The portal names the chosen files by
// URI, so a name that is no UTF-8 keeps its bytes. GUI thread.
class PortalFileChooser final : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        // The user chose; the files may still be empty when no URI named a local file.
        chosen,
        // The user closed the panel, or the portal ended the choice.
        cancelled,
        // No portal took the call: the caller shows a panel of its own.
        unavailable,
    };
    using Answer = std::function<void(Outcome outcome, QList<QUrl> files)>;

    // Asks the portal on `bus` and answers once, on a later turn of the
    // event loop; the request lives until then. The panel opens in
    // `startFolder` where the portal takes one; empty leaves it to the portal.
    static void open(const QDBusConnection& bus, const FilePanelSpec& panel, const QString& startFolder,
                     Answer answer);

    // The portal's answer as local file URLs, parsed strictly with their
    // percent-encoding kept; what is no valid local file URI is left out.
    static QList<QUrl> fileURLsOf(const QStringList& uris);
    // The object path the portal gives the request of `token` for the
    // connection's unique name; known before the call, so the answer
    // cannot arrive before it is listened for.
    static QString requestPathFor(const QString& uniqueName, const QString& token);

private:
    PortalFileChooser(const QDBusConnection& bus, Answer answer);
    void start(const FilePanelSpec& panel, const QString& startFolder);
    bool listenAt(const QString& path);
    void stopListening();
    void finish(Outcome outcome, QList<QUrl> files);

private Q_SLOTS:
    void response(uint code, const QVariantMap& results);

private:
    QDBusConnection m_bus;
    Answer m_answer;
    QString m_requestPath;
    bool m_finished = false;
};
