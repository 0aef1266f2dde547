/*
 * Runs one file choice through the desktop portal as a self-owning object: open() allocates a
 * request, start() sends OpenFile, and finish() delivers the answer and schedules the deletion.
 * The D-Bus reply to OpenFile carries only the path of a request object; the choice itself arrives
 * later as a Response signal on that path, handled by response(). Four events can end a request:
 * an unconnected bus, an error reply, the portal leaving the bus, and the Response. They all go
 * through finish(), where the first one wins. The stream operators give QtDBus the wire form of
 * the filter option.
 */
#include "platform/dialogs/PortalFileChooser.h"

#include "core/FileURLBytes.h"
#include "core/Log.h"
#include "platform/dialogs/DialogService.h"

#include <QFile>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QRandomGenerator>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kTag = u"Dialogs";
const QString kPortalService = u"org.freedesktop.portal.Desktop"_s;
const QString kPortalPath = u"/org/freedesktop/portal/desktop"_s;
const QString kFileChooser = u"org.freedesktop.portal.FileChooser"_s;
const QString kRequest = u"org.freedesktop.portal.Request"_s;

// Unguessable within the session, and only letters, digits and '_', as an
// object path element must be.
QString newHandleToken() {
    // Padding to 16 hexadecimal digits gives the token a fixed length: the value 255 becomes
    // 00000000000000ff after the prefix.
    return u"murmurscribe_%1"_s.arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const PortalFileFilterRule& rule) {
    argument.beginStructure();
    // The order of these two values is the wire format, a structure of an unsigned integer and a
    // string. The reading operator has to take them in the same order.
    argument << rule.kind << rule.pattern;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFileFilterRule& rule) {
    argument.beginStructure();
    argument >> rule.kind >> rule.pattern;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const PortalFileFilter& filter) {
    argument.beginStructure();
    // Streaming the list calls the rule operator above for its elements, which nests an array of
    // rule structures inside this one.
    argument << filter.name << filter.rules;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFileFilter& filter) {
    argument.beginStructure();
    argument >> filter.name >> filter.rules;
    argument.endStructure();
    return argument;
}

// The filters travel inside a QVariant, where QtDBus finds the marshalling code by meta type at
// run time. Without the registration the code still compiles, but the message cannot be built.
void registerPortalFileFilterTypes() {
    qDBusRegisterMetaType<PortalFileFilterRule>();
    qDBusRegisterMetaType<QList<PortalFileFilterRule>>();
    qDBusRegisterMetaType<PortalFileFilter>();
    qDBusRegisterMetaType<QList<PortalFileFilter>>();
}

QList<QUrl> PortalFileChooser::fileURLsOf(const QStringList& uris) {
    QList<QUrl> files;
    for (const QString& uri : uris) {
        const QUrl url(uri, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile() && url.host().isEmpty() && !fileSystemPathOf(url).isEmpty())
            files.append(url);
        else
            logLine(kTag, u"file chooser answered a URI that names no local file"_s);
    }
    return files;
}

// D-Bus path elements may not hold ':' or '.', so the unique name is rewritten: ":1.42" with the
// token "abc" ends in request/1_42/abc.
QString PortalFileChooser::requestPathFor(const QString& uniqueName, const QString& token) {
    QString sender = uniqueName;
    if (sender.startsWith(u':'))
        sender.remove(0, 1);
    sender.replace(u'.', u'_');
    return u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(sender, token);
}

PortalFileChooser::PortalFileChooser(const QDBusConnection& bus, Answer answer)
    : m_bus(bus), m_answer(std::move(answer)) {}

void PortalFileChooser::open(const QDBusConnection& bus, const FilePanelSpec& panel, const QString& startFolder,
                             Answer answer) {
    // The request has no parent and nobody keeps the pointer. A path that never reached finish()
    // would leave the object alive and the caller without an answer.
    auto* request = new PortalFileChooser(bus, std::move(answer));
    request->start(panel, startFolder);
}

void PortalFileChooser::start(const FilePanelSpec& panel, const QString& startFolder) {
    if (!m_bus.isConnected()) {
        // Queued, so that the caller's answer does not run while open() is still on the stack.
        QMetaObject::invokeMethod(this, [this] { finish(Outcome::unavailable, {}); }, Qt::QueuedConnection);
        return;
    }
    registerPortalFileFilterTypes();
    const QString token = newHandleToken();
    listenAt(requestPathFor(m_bus.baseService(), token));

    // A portal that goes away mid-choice never answers: the choice ends.
    auto* watcher = new QDBusServiceWatcher(kPortalService, m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
    // The outcome is cancelled and not unavailable, because the user may already have seen the
    // portal's panel; unavailable would make the dialog service open a second one.
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        logLine(kTag, u"file chooser portal left the bus during a choice"_s);
        finish(Outcome::cancelled, {});
    });

    QVariantMap options;
    // This must be the token that went into requestPathFor() above, or the portal's request path
    // will differ from the one being listened on.
    options.insert(u"handle_token"_s, token);
    options.insert(u"multiple"_s, panel.multipleSelection);
    // The folder's bytes with their terminating zero, as the portal takes a
    // path; a portal older than the option ignores it.
    if (!startFolder.isEmpty())
        options.insert(u"current_folder"_s, QFile::encodeName(startFolder) + '\0');
    if (!panel.fileNamePatterns.isEmpty()) {
        // One filter with every pattern, so that all offered files show at once.
        PortalFileFilter filter;
        // The patterns double as the visible name of the filter, for example "*.mp3 *.wav".
        filter.name = panel.fileNamePatterns.join(u' ');
        for (const QString& pattern : panel.fileNamePatterns)
            filter.rules.append({0, pattern});
        options.insert(u"filters"_s, QVariant::fromValue(QList<PortalFileFilter>{filter}));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kFileChooser, u"OpenFile"_s);
    // OpenFile takes the parent window, the title and the options by position, so the order is
    // fixed.
    call << QString() << panel.title << options;

    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
        // The watcher is emitting the signal that runs this lambda, so it may only be deleted
        // later.
        pending->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *pending;
        if (reply.isError()) {
            logLine(kTag, u"file chooser portal unavailable: %1"_s.arg(reply.error().name()));
            finish(Outcome::unavailable, {});
            return;
        }
        // A portal older than the handle token names a path of its own.
        const QString path = reply.value().path();
        if (path != m_requestPath) {
            // The order matters: stopListening() reads the old path from m_requestPath, which
            // listenAt() overwrites. The other way round, the new subscription would be dropped
            // and the old one kept.
            stopListening();
            listenAt(path);
        }
    });
}

bool PortalFileChooser::listenAt(const QString& path) {
    m_requestPath = path;
    // Only the portal's own Response counts: the service name makes QtDBus
    // check the sender against the portal's owner.
    return m_bus.connect(kPortalService, path, kRequest, u"Response"_s, this, SLOT(response(uint, QVariantMap)));
}

void PortalFileChooser::stopListening() {
    if (m_requestPath.isEmpty())
        return;
    // QtDBus removes a subscription only when the arguments equal those given to connect(), so
    // this call and the one in listenAt() have to change together.
    m_bus.disconnect(kPortalService, m_requestPath, kRequest, u"Response"_s, this, SLOT(response(uint, QVariantMap)));
    m_requestPath.clear();
}

// QtDBus finds this slot by the text in SLOT(), so a change to its name or parameter types must be
// repeated in listenAt() and stopListening(); the compiler does not notice a mismatch.
void PortalFileChooser::response(uint code, const QVariantMap& results) {
    if (code == 0) {
        // Results without "uris" convert to an empty list, which is still reported as chosen.
        finish(Outcome::chosen, fileURLsOf(results.value(u"uris"_s).toStringList()));
        return;
    }
    // 1: the user cancelled; anything else ended the choice some other way.
    if (code != 1)
        logLine(kTag, u"file chooser ended without a choice code=%1"_s.arg(code));
    finish(Outcome::cancelled, {});
}

void PortalFileChooser::finish(Outcome outcome, QList<QUrl> files) {
    // Several endings can be queued at once, such as a Response followed by the portal leaving the
    // bus. The flag keeps the later ones from answering again before the deferred deletion
    // happens.
    if (m_finished)
        return;
    m_finished = true;
    stopListening();
    // Deletion waits for the event loop, so m_answer, a member of this object, is still valid when
    // it is called below.
    deleteLater();
    if (!m_answer)
        return;
    // The answer runs inside the event loop: nothing may escape it.
    try {
        m_answer(outcome, std::move(files));
    } catch (const std::exception& error) {
        logLine(kTag, u"file panel response failed: %1"_s.arg(QString::fromUtf8(error.what())));
    } catch (...) {
        logLine(kTag, u"file panel response failed"_s);
    }
}
