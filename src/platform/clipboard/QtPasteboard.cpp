#include "platform/clipboard/QtPasteboard.h"

#include "core/Log.h"
#include "core/ThreadPoolTask.h"
#include "platform/clipboard/XcbSelectionReader.h"
#include "platform/xcb/XcbConnection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QMimeData>
#include <QSocketNotifier>

#include <xcb/xfixes.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kPasteboardTag = u"Pasteboard";

// Qt hands out a clipboard without a platform behind it when the application
// is no QGuiApplication; such a clipboard crashes on first use.
QClipboard* applicationClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

bool onXcb() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::platformName() == u"xcb";
}

QByteArray selectionName(QClipboard::Mode mode) {
    return mode == QClipboard::Selection ? QByteArrayLiteral("PRIMARY") : QByteArrayLiteral("CLIPBOARD");
}

PasteboardItem itemOf(const QMimeData& contents) {
    PasteboardItem item;
    for (const QString& format : contents.formats())
        item.data.append({format, contents.data(format)});
    return item;
}

} // namespace

// The selection's owner changes as the X server reports them to a
// connection of our own; Qt's clipboard tells only some of them.
struct QtPasteboard::OwnerWatch {
    explicit OwnerWatch(const QString& displayName) : x(displayName) {}

    bool start(const QByteArray& selectionName) {
        if (!x.isConnected())
            return false;
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x.get(), &xcb_xfixes_id);
        if (!extension || !extension->present)
            return false;
        const XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
            x.get(), xcb_xfixes_query_version(x.get(), XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
            nullptr));
        selection = x.atom(selectionName.constData());
        if (!version || selection == XCB_ATOM_NONE)
            return false;
        firstEvent = extension->first_event;
        // Every window Qt creates carries its connection's resource base.
        if (auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            qtConnection = native->connection();
            const xcb_setup_t* setup = xcb_get_setup(qtConnection);
            qtResourceBase = setup->resource_id_base;
            qtResourceMask = setup->resource_id_mask;
        }
        xcb_xfixes_select_selection_input(x.get(), x.root(), selection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        x.sync();
        return !x.hasError();
    }

    // Whether the server names a window of our Qt connection as the
    // selection's owner. Qt's own answer lags: it learns of another owner
    // only when its event loop has read the notice.
    std::optional<bool> ownedByQt() const {
        if (!qtResourceMask)
            return std::nullopt;
        const XcbReply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(x.get(), xcb_get_selection_owner(x.get(), selection), nullptr));
        if (!reply)
            return std::nullopt;
        return reply->owner != XCB_WINDOW_NONE && (reply->owner & ~qtResourceMask) == qtResourceBase;
    }

    // The new owners reported since the last call, XCB_WINDOW_NONE where
    // the selection was given up or its owner went away.
    QList<xcb_window_t> takeOwnerChanges() {
        QList<xcb_window_t> owners;
        while (xcb_generic_event_t* event = xcb_poll_for_event(x.get())) {
            const XcbReply<xcb_generic_event_t> owned(event);
            if ((event->response_type & 0x7f) != firstEvent + XCB_XFIXES_SELECTION_NOTIFY)
                continue;
            const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
            if (notify->selection == selection)
                owners.append(notify->owner);
        }
        return owners;
    }

    XcbConnection x;
    xcb_atom_t selection = XCB_ATOM_NONE;
    uint8_t firstEvent = 0;
    xcb_connection_t* qtConnection = nullptr;
    quint32 qtResourceBase = 0;
    quint32 qtResourceMask = 0;
    std::unique_ptr<QSocketNotifier> notifier;
};

QtPasteboard::QtPasteboard(QObject* parent) : QtPasteboard(QClipboard::Clipboard, parent) {}

QtPasteboard::QtPasteboard(QClipboard::Mode mode, QObject* parent)
    : QtPasteboard(applicationClipboard(), mode, parent) {}

QtPasteboard::QtPasteboard(QClipboard* clipboard, QClipboard::Mode mode, QObject* parent)
    : QObject(parent), m_clipboard(clipboard), m_mode(mode), m_displayName(qEnvironmentVariable("DISPLAY")) {
    if (!m_clipboard)
        return;
    if (onXcb()) {
        auto watch = std::make_unique<OwnerWatch>(m_displayName);
        if (watch->start(selectionName(m_mode))) {
            watch->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(watch->x.get()),
                                                                QSocketNotifier::Read);
            connect(watch->notifier.get(), &QSocketNotifier::activated, this, [this] { ownerChanged(); });
            m_ownerWatch = std::move(watch);
            return;
        }
        logLine(kPasteboardTag, u"cannot watch the selection's owner; changes are counted as Qt reports them"_s);
    }
    connect(m_clipboard, &QClipboard::changed, this, [this](QClipboard::Mode changed) {
        if (changed == m_mode)
            ++m_changeCount;
    });
}

QtPasteboard::~QtPasteboard() = default;

bool QtPasteboard::ownsContents() const {
    if (!m_clipboard)
        return false;
    if (m_ownerWatch) {
        if (const std::optional<bool> owned = m_ownerWatch->ownedByQt())
            return *owned;
    }
    return m_mode == QClipboard::Selection ? m_clipboard->ownsSelection() : m_clipboard->ownsClipboard();
}

void QtPasteboard::absorbOwnWrite(PasteboardItem written) {
    m_lastWrite = std::move(written);
    ++m_writeGeneration;
    if (!m_ownerWatch)
        return;
    // A round trip on Qt's connection has the server apply the write (Qt
    // makes one itself for a new owner, not for a clear); the server's
    // reports of it are then queued on our connection once a round trip of
    // ours comes back: they are already counted.
    if (m_ownerWatch->qtConnection)
        std::free(xcb_get_input_focus_reply(m_ownerWatch->qtConnection,
                                            xcb_get_input_focus(m_ownerWatch->qtConnection), nullptr));
    m_ownerWatch->x.sync();
    m_ownerWatch->takeOwnerChanges();
}

void QtPasteboard::ownerChanged() {
    const QList<xcb_window_t> owners = m_ownerWatch->takeOwnerChanges();
    if (m_ownerWatch->x.hasError()) {
        m_ownerWatch->notifier.reset();
        logLine(kPasteboardTag, u"the connection to the X server ended; changes by other clients are no longer counted"_s);
    }
    // A clipboard manager takes the contents over as soon as we write them
    // and then serves them itself. Whether the new owner does is known only
    // by asking it, off this thread; until then the count stands, and a
    // caller comparing our data under a type of its own reads the new
    // owner's anyway.
    const bool wroteContents = std::ranges::any_of(m_lastWrite.data, [](const auto& entry) {
        return !entry.second.isEmpty();
    });
    for (const xcb_window_t owner : owners) {
        if (owner == XCB_WINDOW_NONE || !wroteContents) {
            ++m_changeCount;
            ++m_settledOwnerChanges;
        } else {
            judgeNewOwner(m_lastWrite, m_writeGeneration);
        }
    }
}

// Detached: its frame outlives the returned handle.
QCoro::Task<void> QtPasteboard::judgeNewOwner(PasteboardItem expected, quint64 writeGeneration) {
    QPointer<QtPasteboard> self(this);
    auto job = [display = m_displayName, selection = selectionName(m_mode), bound = m_ownerAnswerBound, expected] {
        XcbSelectionReader reader(display, selection, bound);
        // Marker types carry no data and are often not kept by a manager:
        // the types with data tell the contents apart.
        for (const auto& [type, bytes] : expected.data) {
            if (!bytes.isEmpty() && reader.data(type) != bytes)
                return false;
        }
        return true;
    };
    bool stillOurs = false;
    try {
        stillOurs = co_await runOnThreadPool(std::move(job));
    } catch (...) {
        // Not known to serve our contents: counted as a change.
        logLine(kPasteboardTag, u"could not ask the clipboard's new owner for its contents"_s);
    }
    // A write of ours since then has moved the count already, and the reader
    // may have read that write instead of the owner it was sent to judge.
    if (!self)
        co_return;
    if (!stillOurs && self->m_writeGeneration == writeGeneration) {
        ++self->m_changeCount;
        // Our contents are gone: later owners need no asking.
        self->m_lastWrite = {};
    }
    ++self->m_settledOwnerChanges;
}

void QtPasteboard::clearContents() {
    // Bumped before the write: a signal the write sends at once only adds to it.
    ++m_changeCount;
    if (!m_clipboard)
        return;
    m_clipboard->clear(m_mode);
    absorbOwnWrite({});
}

void QtPasteboard::setString(const QString& text) {
    ++m_changeCount;
    if (!m_clipboard)
        return;
    m_clipboard->setText(text, m_mode);
    absorbOwnWrite(PasteboardItem {{{u"text/plain"_s, text.toUtf8()}}});
}

QString QtPasteboard::string() const {
    return m_clipboard ? m_clipboard->text(m_mode) : QString();
}

QCoro::Task<PasteboardSnapshot> QtPasteboard::snapshot() {
    if (!m_clipboard)
        co_return PasteboardSnapshot {};
    if (!m_ownerWatch || ownsContents()) {
        const QMimeData* contents = m_clipboard->mimeData(m_mode);
        if (!contents || contents->formats().isEmpty())
            co_return PasteboardSnapshot {};
        co_return PasteboardSnapshot {itemOf(*contents)};
    }
    auto job = [display = m_displayName, selection = selectionName(m_mode), bound = m_ownerAnswerBound] {
        return XcbSelectionReader(display, selection, bound).snapshot();
    };
    co_return co_await runOnThreadPool(std::move(job));
}

QCoro::Task<std::optional<QByteArray>> QtPasteboard::data(QString mimeType) {
    if (!m_clipboard)
        co_return std::nullopt;
    if (!m_ownerWatch || ownsContents()) {
        const QMimeData* contents = m_clipboard->mimeData(m_mode);
        if (!contents || !contents->hasFormat(mimeType))
            co_return std::nullopt;
        co_return contents->data(mimeType);
    }
    auto job = [display = m_displayName, selection = selectionName(m_mode), bound = m_ownerAnswerBound, mimeType] {
        return XcbSelectionReader(display, selection, bound).data(mimeType);
    };
    co_return co_await runOnThreadPool(std::move(job));
}

bool QtPasteboard::writeItems(const PasteboardSnapshot& items) {
    ++m_changeCount;
    if (!m_clipboard)
        return false;
    if (items.isEmpty()) {
        m_clipboard->clear(m_mode);
        absorbOwnWrite({});
        return true;
    }
    auto* contents = new QMimeData;
    for (const auto& [format, bytes] : items.first().data)
        contents->setData(format, bytes);
    m_clipboard->setMimeData(contents, m_mode);
    absorbOwnWrite(items.first());
    // Qt gives up the write when the server refuses it the selection (an
    // owner with a later time stamp), and says so only in a warning.
    return !m_ownerWatch || ownsContents();
}
