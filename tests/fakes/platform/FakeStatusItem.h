#pragma once

#include "platform/statusitem/StatusItem.h"

#include <QImage>
#include <QStringList>

#include <stdexcept>

// A template image for tests: a filled square inset by `inset` pixels of
// every 18, at both sizes.
inline StatusItemImage squareStatusItemImage(const QString& name, int inset = 4) {
    const auto shape = [inset](int size) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        const int margin = inset * size / StatusItemImage::kSmallSize;
        for (int y = margin; y < size - margin; ++y) {
            for (int x = margin; x < size - margin; ++x)
                image.setPixel(x, y, qRgba(0, 0, 0, 255));
        }
        return image;
    };
    return {name, shape(StatusItemImage::kSmallSize), shape(StatusItemImage::kLargeSize)};
}

// The status item as a test drives it: it records the image, tool tip and
// menu it was given, and opens the menu and chooses rows as a person would.
class FakeStatusItem final : public StatusItem {
public:
    explicit FakeStatusItem(bool available = true) : m_available(available) {}

    bool isAvailable() const override { return m_available; }
    void setImage(const StatusItemImage& image) override {
        m_image = image;
        m_imageNames.append(image.name);
    }
    void setToolTip(const QString& text) override { m_toolTip = text; }
    void setMenu(std::vector<StatusMenuEntry> entries) override {
        m_entries = std::move(entries);
        ++m_menuSets;
    }

    // Opens the menu: the hook runs, then what it set is what shows.
    const std::vector<StatusMenuEntry>& open() {
        Q_EMIT menuAboutToOpen();
        return m_entries;
    }
    // Chooses the row at `path` (indices into the menu, then into
    // submenus) of the menu as it is now; a disabled row, a separator or a
    // row that opens a submenu cannot be chosen.
    void choose(std::initializer_list<std::size_t> path) {
        const std::vector<StatusMenuEntry>* rows = &m_entries;
        const StatusMenuEntry* entry = nullptr;
        for (const std::size_t index : path) {
            if (index >= rows->size())
                throw std::out_of_range("no such menu row");
            entry = &(*rows)[index];
            rows = &entry->submenu;
        }
        if (!entry || entry->kind != StatusMenuEntry::Kind::item || !entry->enabled || !entry->submenu.empty())
            throw std::logic_error("the row cannot be chosen");
        // A copy: the action may replace the menu and with it the entry.
        const std::function<void()> action = entry->action;
        if (action)
            action();
    }
    // The first row titled `title`, searched through the submenus too;
    // null when none is.
    const StatusMenuEntry* find(const QString& title) const { return find(m_entries, title); }

    const std::vector<StatusMenuEntry>& entries() const { return m_entries; }
    const StatusItemImage& image() const { return m_image; }
    // Every image name in the order they were set.
    const QStringList& imageNames() const { return m_imageNames; }
    const QString& toolTip() const { return m_toolTip; }
    int menuSets() const { return m_menuSets; }

private:
    static const StatusMenuEntry* find(const std::vector<StatusMenuEntry>& rows, const QString& title) {
        for (const StatusMenuEntry& row : rows) {
            if (row.kind == StatusMenuEntry::Kind::item && row.title == title)
                return &row;
            if (const StatusMenuEntry* inside = find(row.submenu, title))
                return inside;
        }
        return nullptr;
    }

    bool m_available;
    StatusItemImage m_image;
    QStringList m_imageNames;
    QString m_toolTip;
    std::vector<StatusMenuEntry> m_entries;
    int m_menuSets = 0;
};
