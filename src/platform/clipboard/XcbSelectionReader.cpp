/*
 * Reads an X11 selection from the client that owns it, over a connection and a window of the
 * reader's own. snapshot() and data() choose the targets to ask for; convert() requests one, waits
 * for the owner's notice through waitFor() and fetches the bytes, handing over to
 * readIncrementally() when they come in pieces. Replies arrive in one property of one window, so
 * conversions must run one after another. The calls block their thread while the owner is silent,
 * up to the bound for each wait.
 */
#include "platform/clipboard/XcbSelectionReader.h"

#include "platform/xcb/XcbConnection.h"

#include <QDeadlineTimer>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <functional>
#include <poll.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Targets that name the selection protocol's own requests and legacy text
// encodings rather than a type of the contents.
const QSet<QByteArray>& protocolTargets() {
    // Built once at first use; C++ makes that initialisation thread-safe, which matters because
    // readers run on pool threads.
    static const QSet<QByteArray> kTargets {
        "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY",
        "TEXT", "COMPOUND_TEXT", "STRING", "UTF8_STRING", "C_STRING", "LENGTH", "LIST_LENGTH", "PIXMAP",
        "DRAWABLE", "BITMAP", "FOREGROUND", "BACKGROUND", "NAME", "OWNER_OS", "HOST_NAME", "USER", "CLASS",
        "CLIENT_WINDOW", "PROCESS", "TASK", "ATOM_PAIR", "SPAN", "COLORMAP",
    };
    return kTargets;
}

const QString kPlainText = u"text/plain"_s;

// A get_property request for up to 1 GiB: the owner decides how much it
// sends at once, and larger contents come in increments.
constexpr quint32 kPropertyUnits = 1U << 28;
// Contents sent in increments are given up beyond this size.
constexpr qsizetype kMaximumIncrementalBytes = qsizetype(256) << 20;

} // namespace

// Holds the connection, the requesting window and the atoms for one selection. The connection is
// declared first, so it exists before the constructor body uses it and outlives the destructor's
// request to destroy the window.
struct XcbSelectionReader::Impl {
    Impl(const QString& displayName, const QByteArray& selectionName, std::chrono::milliseconds bound);
    ~Impl() {
        if (window != XCB_WINDOW_NONE)
            xcb_destroy_window(x.get(), window);
    }

    // The constructor creates the window last, so a window also means that the connection was made
    // and the required atoms were found.
    bool ready() const { return window != XCB_WINDOW_NONE && !x.hasError(); }
    bool hasOwner() const;
    XcbReply<xcb_generic_event_t> waitFor(const QDeadlineTimer& deadline,
                                          const std::function<bool(const xcb_generic_event_t*)>& wanted);
    std::optional<QByteArray> convert(xcb_atom_t target);
    std::optional<QByteArray> readIncrementally();
    std::optional<QByteArray> text(xcb_atom_t target);

    XcbConnection x;
    std::chrono::milliseconds bound;
    xcb_atom_t selection = XCB_ATOM_NONE;
    xcb_atom_t targetsAtom = XCB_ATOM_NONE;
    xcb_atom_t incrAtom = XCB_ATOM_NONE;
    xcb_atom_t utf8Atom = XCB_ATOM_NONE;
    xcb_atom_t propertyAtom = XCB_ATOM_NONE;
    xcb_window_t window = XCB_WINDOW_NONE;
    // The last request found the owner silent.
    bool timedOut = false;
};

XcbSelectionReader::Impl::Impl(const QString& displayName, const QByteArray& selectionName,
                               std::chrono::milliseconds bound)
    : x(displayName), bound(bound) {
    if (!x.isConnected())
        return;
    selection = x.atom(selectionName.constData());
    targetsAtom = x.atom("TARGETS");
    incrAtom = x.atom("INCR");
    utf8Atom = x.atom("UTF8_STRING");
    propertyAtom = x.atom("_MURMURSCRIBE_SELECTION");
    // Without these three no request can be made. The other two may be missing: data() skips an
    // absent UTF8_STRING, and convert() returns on a property without a type before it compares
    // with incrAtom.
    if (selection == XCB_ATOM_NONE || targetsAtom == XCB_ATOM_NONE || propertyAtom == XCB_ATOM_NONE)
        return;
    window = xcb_generate_id(x.get());
    // Property changes tell the increments of large contents.
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The window is never shown; it only gives the owner a place to put the property and receives
    // the events.
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, window, x.root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
}

bool XcbSelectionReader::Impl::hasOwner() const {
    const XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(x.get(), xcb_get_selection_owner(x.get(), selection), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

// Returns the first event that `wanted` accepts, and null on a connection error, a failed poll or
// an expired deadline. Events it does not accept are dropped, so nothing may be left in the queue
// for a later wait.
XcbReply<xcb_generic_event_t> XcbSelectionReader::Impl::waitFor(
    const QDeadlineTimer& deadline, const std::function<bool(const xcb_generic_event_t*)>& wanted) {
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x.get())) {
            XcbReply<xcb_generic_event_t> owned(event);
            if (wanted(event))
                return owned;
        }
        // Checked only after the queue is drained, so an answer that has already arrived still
        // counts when the deadline has just passed.
        if (x.hasError() || deadline.hasExpired())
            return nullptr;
        pollfd descriptor {xcb_get_file_descriptor(x.get()), POLLIN, 0};
        // At least 1 ms: with a zero time-out poll would return at once and the loop would spin.
        const int remaining = static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1));
        // A signal only interrupts the wait; the next round polls again with the time that is
        // left.
        if (::poll(&descriptor, 1, remaining) < 0 && errno != EINTR)
            return nullptr;
    }
}

std::optional<QByteArray> XcbSelectionReader::Impl::convert(xcb_atom_t target) {
    const QDeadlineTimer deadline(bound);
    // Removes what an earlier conversion may have left, so that old bytes are not taken for this
    // answer.
    xcb_delete_property(x.get(), window, propertyAtom);
    xcb_convert_selection(x.get(), window, selection, target, propertyAtom, XCB_CURRENT_TIME);
    xcb_flush(x.get());
    const XcbReply<xcb_generic_event_t> answer = waitFor(deadline, [&](const xcb_generic_event_t* event) {
        // The top bit marks events sent by a client, as the owner's notice is: 31 arrives as 159,
        // and the mask gives 31 again.
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        return notify->requestor == window && notify->selection == selection && notify->target == target;
    });
    timedOut = !answer;
    if (!answer)
        return std::nullopt;
    // The owner refuses a type it cannot give by naming no property.
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(answer.get())->property == XCB_ATOM_NONE)
        return std::nullopt;
    // The read also deletes the property, which frees it for the next conversion.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x.get(), xcb_get_property(x.get(), 1, window, propertyAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, kPropertyUnits),
        nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    // Deleting the INCR marker (done by the read above) asks for the first
    // increment.
    if (reply->type == incrAtom)
        return readIncrementally();
    // The length is in bytes whatever the property's format: three atoms of 32 bits give 12. A
    // property that exists but is empty yields an empty array, not none.
    const int length = xcb_get_property_value_length(reply.get());
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}

// The notice for the INCR marker itself came before the selection notice, so convert()'s wait has
// already dropped it and the first new value seen here is an increment. A failure part way
// discards what was gathered.
std::optional<QByteArray> XcbSelectionReader::Impl::readIncrementally() {
    xcb_flush(x.get());
    QByteArray contents;
    for (;;) {
        // An owner that keeps sending is answering: the bound is on each
        // increment, and the whole is capped instead.
        const QDeadlineTimer deadline(bound);
        // Our own deletions raise property events too; accepting only new values skips those.
        const XcbReply<xcb_generic_event_t> next = waitFor(deadline, [&](const xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            return notify->window == window && notify->atom == propertyAtom &&
                   notify->state == XCB_PROPERTY_NEW_VALUE;
        });
        if (!next)
            return std::nullopt;
        const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            x.get(),
            xcb_get_property(x.get(), 1, window, propertyAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, kPropertyUnits),
            nullptr));
        if (!reply)
            return std::nullopt;
        const int length = xcb_get_property_value_length(reply.get());
        // An empty increment ends the transfer.
        if (length == 0)
            return contents;
        // Tested before appending, so contents of exactly 256 MiB still pass.
        if (contents.size() + length > kMaximumIncrementalBytes)
            return std::nullopt;
        contents.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        xcb_flush(x.get());
    }
}

// Other targets pass through unchanged, so snapshot() can use this for every type. For STRING the
// byte E9 (é) becomes C3 A9.
std::optional<QByteArray> XcbSelectionReader::Impl::text(xcb_atom_t target) {
    std::optional<QByteArray> bytes = convert(target);
    // STRING is Latin-1 by definition.
    if (bytes && target == XCB_ATOM_STRING)
        bytes = QString::fromLatin1(*bytes).toUtf8();
    return bytes;
}

XcbSelectionReader::XcbSelectionReader(const QString& displayName, const QByteArray& selection,
                                       std::chrono::milliseconds bound)
    : m_impl(std::make_unique<Impl>(displayName, selection, bound)) {}

XcbSelectionReader::~XcbSelectionReader() = default;

PasteboardSnapshot XcbSelectionReader::snapshot() {
    Impl& impl = *m_impl;
    if (!impl.ready() || !impl.hasOwner())
        return {};
    const std::optional<QByteArray> listed = impl.convert(impl.targetsAtom);
    if (!listed)
        return {};
    // The reply is a packed array of 4-byte atoms; the division drops an incomplete last one, so
    // 10 bytes give 2 atoms.
    QList<xcb_atom_t> targets(listed->size() / qsizetype(sizeof(xcb_atom_t)));
    std::memcpy(targets.data(), listed->constData(), targets.size() * sizeof(xcb_atom_t));

    QList<std::pair<QString, xcb_atom_t>> types;
    bool offersPlainText = false;
    xcb_atom_t textTarget = XCB_ATOM_NONE;
    qsizetype textPosition = 0;
    for (const xcb_atom_t target : targets) {
        const QByteArray name = impl.x.atomName(target);
        if (name.isEmpty())
            continue;
        // UTF8_STRING wins over STRING in whichever order they are listed, while the position
        // stays that of the first one seen. For STRING, text/html, UTF8_STRING the position is 0
        // and the target UTF8_STRING.
        if (target == impl.utf8Atom || (target == XCB_ATOM_STRING && textTarget == XCB_ATOM_NONE)) {
            if (textTarget == XCB_ATOM_NONE)
                textPosition = types.size();
            textTarget = target;
        }
        // Must follow the choice above: both text targets are in this set and would otherwise be
        // skipped before they were noted.
        if (protocolTargets().contains(name))
            continue;
        const QString type = QString::fromUtf8(name);
        offersPlainText = offersPlainText || type == kPlainText;
        if (std::ranges::none_of(types, [&](const auto& known) { return known.first == type; }))
            types.append({type, target});
    }
    // An owner with only the legacy text targets still gets a text/plain entry, placed where its
    // text stood in the list.
    if (!offersPlainText && textTarget != XCB_ATOM_NONE)
        types.insert(textPosition, {kPlainText, textTarget});

    PasteboardItem item;
    for (const auto& [type, target] : types) {
        // Each type is a conversion with its own bound; one that is refused or goes unanswered is
        // left out and the rest are still read.
        if (std::optional<QByteArray> bytes = impl.text(target))
            item.data.append({type, *std::move(bytes)});
    }
    if (item.data.isEmpty())
        return {};
    return {item};
}

std::optional<QByteArray> XcbSelectionReader::data(const QString& mimeType) {
    Impl& impl = *m_impl;
    if (!impl.ready() || !impl.hasOwner())
        return std::nullopt;
    // A refusal moves on to the next name.
    if (mimeType == kPlainText) {
        // Every text owner serves UTF8_STRING or STRING; "text/plain" by that
        // name only some.
        for (const xcb_atom_t target : {impl.utf8Atom, impl.x.atom("text/plain"), xcb_atom_t(XCB_ATOM_STRING)}) {
            if (target == XCB_ATOM_NONE)
                continue;
            if (std::optional<QByteArray> bytes = impl.text(target))
                return bytes;
            // An owner that did not answer is not asked again under another name: with a bound of
            // 500 ms that costs one wait instead of up to three.
            if (impl.timedOut)
                break;
        }
        return std::nullopt;
    }
    const xcb_atom_t target = impl.x.atom(mimeType.toUtf8().constData());
    if (target == XCB_ATOM_NONE)
        return std::nullopt;
    // Other types are returned as the owner sent them, with no change of encoding.
    return impl.convert(target);
}
