#include "platform/accessibility/AccessibleAnnouncer.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QVariant>

// Qt 6.4 has no announcement event (QAccessibleAnnouncementEvent came with
// 6.8), and its AT-SPI bridge passes QAccessible::Alert events on to nobody
// and knows no live-region politeness. What an AT-SPI reader does speak is a
// notification item that starts showing, so every announcement renames the
// hidden notification item (NameChanged, which also refreshes a reader's
// cached name) and shows it (ObjectShow). Both priorities travel that way;
// the priority stays on the item as its "announcementPriority" property, for
// whoever handles the event.

namespace {

class AnnouncementItem final : public QObject {
public:
    QString text;
};

class AnnouncementAccessible final : public QAccessibleObject {
public:
    explicit AnnouncementAccessible(AnnouncementItem* item) : QAccessibleObject(item) {}

    // Under the application, so a reader knows whose announcement it is,
    // though the application lists it among no children.
    QAccessibleInterface* parent() const override {
        QObject* application = QCoreApplication::instance();
        return application ? QAccessible::queryAccessibleInterface(application) : nullptr;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name || !isValid())
            return {};
        return static_cast<const AnnouncementItem*>(object())->text;
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        return state;
    }
};

} // namespace

class AccessibleAnnouncer::ActivationObserver final : public QAccessible::ActivationObserver {
public:
    explicit ActivationObserver(AccessibleAnnouncer& announcer) : m_announcer(announcer) {
        QAccessible::installActivationObserver(this);
    }
    ~ActivationObserver() override { QAccessible::removeActivationObserver(this); }
    void accessibilityActiveChanged(bool active) override { m_announcer.notifyScreenReaderChanged(active); }

private:
    AccessibleAnnouncer& m_announcer;
};

AccessibleAnnouncer::AccessibleAnnouncer()
    : m_activation(std::make_unique<ActivationObserver>(*this)), m_item(std::make_unique<AnnouncementItem>()) {
    m_item->setObjectName(QStringLiteral("announcement"));
    // Qt's interface cache owns the interface and deletes it with the item.
    QAccessible::registerAccessibleInterface(new AnnouncementAccessible(static_cast<AnnouncementItem*>(m_item.get())));
}

AccessibleAnnouncer::~AccessibleAnnouncer() = default;

bool AccessibleAnnouncer::isScreenReaderRunning() const {
    return QAccessible::isActive();
}

void AccessibleAnnouncer::post(const QString& text, AnnouncementPriority priority) {
    auto* item = static_cast<AnnouncementItem*>(m_item.get());
    item->text = text;
    item->setProperty("announcementPriority", static_cast<int>(priority));
    QAccessibleEvent renamed(item, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent shown(item, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
