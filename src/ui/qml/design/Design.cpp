/*
 * Gives a QML object the colours and accessibility settings of the window it is drawn in. The
 * constructor finds an item or window to follow, setWindow looks up that window's
 * WindowAppearance, and setAppearance stores it and forwards its change signal. The getters read
 * through the stored pointer, so while it is null they fall back to the light palette and false.
 */
#include "ui/qml/design/Design.h"

#include "ui/qml/design/DesignPalette.h"
#include "ui/qml/design/WindowAppearance.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

// The item or window a view object belongs to: a popup or another
// non-visual object is drawn in the window of the item it was declared in.
QObject* visualAnchor(QObject* object) {
    // The walk follows QObject parents and starts at the object itself, so an item or window is
    // its own anchor.
    for (QObject* candidate = object; candidate; candidate = candidate->parent()) {
        if (qobject_cast<QQuickItem*>(candidate) || qobject_cast<QQuickWindow*>(candidate))
            return candidate;
    }
    return nullptr;
}

} // namespace

// The anchor is looked up once. An item may have no window yet, so windowChanged is connected to
// supply it later. With no anchor at all, the object keeps the light fallback.
DesignAttached::DesignAttached(QObject* attachee) : QObject(attachee) {
    QObject* anchor = visualAnchor(attachee);
    if (auto* window = qobject_cast<QQuickWindow*>(anchor)) {
        setWindow(window);
    } else if (auto* item = qobject_cast<QQuickItem*>(anchor)) {
        connect(item, &QQuickItem::windowChanged, this, [this](QQuickWindow* window) { setWindow(window); });
        setWindow(item->window());
    }
}

void DesignAttached::setWindow(QQuickWindow* window) {
    // The same window is looked up again as long as no appearance has been found for it.
    if (window == m_window && (m_appearance || !window))
        return;
    m_window = window;
    QObject::disconnect(m_installConnection);
    WindowAppearance* appearance = WindowAppearance::of(window);
    if (window && !appearance) {
        // Views are made before the application installs the appearance on
        // their new window; they take it when it arrives.
        m_installConnection = connect(&WindowAppearanceInstalls::shared(), &WindowAppearanceInstalls::installed, this,
                                      [this](QQuickWindow* installedOn) {
                                          // The signal is shared by all windows, so installs on
                                          // others are ignored and the wait goes on.
                                          if (installedOn != m_window)
                                              return;
                                          QObject::disconnect(m_installConnection);
                                          setAppearance(WindowAppearance::of(installedOn));
                                      });
    }
    setAppearance(appearance);
}

void DesignAttached::setAppearance(WindowAppearance* appearance) {
    if (appearance == m_appearance)
        return;
    // The getters read m_appearance, so the old values must be taken before it is replaced.
    const DesignPalette* before = colors();
    const bool motion = reduceMotion();
    const bool contrast = increasedContrast();
    const bool transparency = reduceTransparency();
    QObject::disconnect(m_appearanceConnection);
    m_appearance = appearance;
    if (appearance) {
        m_appearanceConnection =
            connect(appearance, &WindowAppearance::changed, this, &DesignAttached::appearanceChanged);
    }
    // Bindings re-evaluate only if a value differs between the two appearances. A further value
    // exposed here has to join this comparison.
    if (before != colors() || motion != reduceMotion() || contrast != increasedContrast() ||
        transparency != reduceTransparency())
        Q_EMIT appearanceChanged();
}

DesignPalette* DesignAttached::colors() const {
    return m_appearance ? m_appearance->colors() : DesignPalette::forAppearance(false);
}

bool DesignAttached::isDark() const {
    return m_appearance && m_appearance->isDark();
}

bool DesignAttached::reduceMotion() const {
    return m_appearance && m_appearance->reduceMotion();
}

bool DesignAttached::increasedContrast() const {
    return m_appearance && m_appearance->increasedContrast();
}

bool DesignAttached::reduceTransparency() const {
    return m_appearance && m_appearance->reduceTransparency();
}

DesignAttached* Design::qmlAttachedProperties(QObject* object) {
    // The attachee becomes the QObject parent and deletes this object with itself.
    return new DesignAttached(object);
}
