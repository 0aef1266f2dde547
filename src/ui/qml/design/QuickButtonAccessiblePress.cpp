#include "QuickButtonAccessiblePress.h"

#include "QuickItemAccessible.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isInside(const QQuickItem* item, const QQuickItem* under) {
    return item == under || under->isAncestorOf(item);
}

// A press of the screen reader reaches its button without passing through
// the window, so the open popups that a pointer press elsewhere closes
// (a dropdown's list, a menu) never hear it: they are closed here as that
// press would close them, the button's own popup and, for a popup closing
// on presses outside its parent, that parent excepted.
void closePopupsPressedOutside(QQuickItem* button) {
    QQuickWindow* window = button->window();
    if (!window)
        return;
    // Qt's popup types are private: known by their class and properties.
    constexpr int kCloseOnPressOutside = 0x1;
    constexpr int kCloseOnPressOutsideParent = 0x2;
    // A popup is the child object of the item it was declared or made in.
    QList<QObject*> popups;
    QList<QQuickItem*> items{window->contentItem()};
    while (!items.isEmpty()) {
        QQuickItem* item = items.takeLast();
        items.append(item->childItems());
        for (QObject* child : item->children())
            if (child->inherits("QQuickPopup") && child->property("opened").toBool())
                popups.append(child);
    }
    for (QObject* object : std::as_const(popups)) {
        const int policy = object->property("closePolicy").toInt();
        if (!(policy & (kCloseOnPressOutside | kCloseOnPressOutsideParent)))
            continue;
        const auto* content = object->property("contentItem").value<QQuickItem*>();
        const QQuickItem* popupItem = content ? content->parentItem() : nullptr;
        if (popupItem && isInside(button, popupItem))
            continue;
        const auto* parent = object->property("parent").value<QQuickItem*>();
        if (!(policy & kCloseOnPressOutside) && parent && isInside(button, parent))
            continue;
        QMetaObject::invokeMethod(object, "close");
    }
}

// Lives as the button's child, so its connections go with the button.
class ButtonPressForwarder final : public QObject {
    Q_OBJECT
public:
    explicit ButtonPressForwarder(QQuickItem* button) : QObject(button), m_button(button) {}

    // Qt's `Accessible` attached type is private: its action signals are
    // found by their signatures. Connected once per attached object, however
    // often Qt builds the button's accessible.
    void connectActions(QObject* attached) {
        const QMetaMethod press = metaObject()->method(metaObject()->indexOfSlot("press()"));
        const auto forward = [&](const char* signature) {
            const int index = attached->metaObject()->indexOfSignal(signature);
            if (index >= 0)
                QObject::connect(attached, attached->metaObject()->method(index), this, press, Qt::UniqueConnection);
        };
        forward("pressAction()");
        // A connected action is listed as one the item offers: Toggle only
        // where there is something to toggle.
        if (m_button->property("checkable").toBool())
            forward("toggleAction()");
    }

public Q_SLOTS:
    void press() {
        if (!m_button || !m_button->isEnabled() || !m_button->isVisible())
            return;
        closePopupsPressedOutside(m_button);
        // Sent to the button itself, not through the window: the press must
        // reach it wherever the keyboard focus is.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s);
        QCoreApplication::sendEvent(m_button, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, u" "_s);
        QCoreApplication::sendEvent(m_button, &up);
    }

private:
    QPointer<QQuickItem> m_button;
};

// One forwarder per button: a second would press it twice.
void forwardActions(QQuickItem* button) {
    QObject* attached = existingQuickItemAccessibleAttached(button);
    if (!attached)
        return;
    auto* forwarder = button->findChild<ButtonPressForwarder*>(QString(), Qt::FindDirectChildrenOnly);
    (forwarder ? forwarder : new ButtonPressForwarder(button))->connectActions(attached);
}

// Qt asks every factory for each class of an object's hierarchy, most
// derived first, until one answers; this one never answers, it only
// connects the button when Qt builds the button's accessible, which comes
// before any action can reach it. Qt Quick's own factory answers further up,
// at QQuickItem. With a screen reader running Qt builds it more than once
// for one button: its cache knows an object by its class too, and a QML
// type's class replaces the C++ one while the button is made. A control
// also makes an `Accessible` object of its own while it is constructed,
// which QML does not keep: the one QML makes afterwards, which Qt asks for
// the actions, announces the button again as it is made, and is connected
// then.
QAccessibleInterface* connectButtonWhenAsked(const QString& className, QObject* object) {
    if (className == u"QQuickAbstractButton"_s)
        if (auto* button = qobject_cast<QQuickItem*>(object))
            forwardActions(button);
    return nullptr;
}

} // namespace

void installQuickButtonAccessiblePress() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&connectButtonWhenAsked); });
}

#include "QuickButtonAccessiblePress.moc"
