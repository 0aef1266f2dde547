#pragma once

#include "platform/clipboard/Pasteboard.h"

#include <QStringList>

// An in-memory clipboard of one item at most, as X11 has. `copyByAnotherClient`
// plays another application's copy; `writes` lists the plain texts this
// process put on it, in order; `failNextWrite` makes the next write fail.
class FakePasteboard final : public Pasteboard {
public:
    qint64 changeCount() const override { return m_changeCount; }
    void clearContents() override {
        ++m_changeCount;
        m_items.clear();
        ++clearCount;
    }
    void setString(const QString& text) override {
        ++m_changeCount;
        m_items = {PasteboardItem{{{QStringLiteral("text/plain"), text.toUtf8()}}}};
        writes.append(text);
    }
    QString string() const override {
        const std::optional<QByteArray> bytes = find(QStringLiteral("text/plain"));
        return bytes ? QString::fromUtf8(*bytes) : QString();
    }
    // A copy: a data member named in co_return is moved from (QCoro 0.8).
    QCoro::Task<PasteboardSnapshot> snapshot() override { co_return PasteboardSnapshot(m_items); }
    QCoro::Task<std::optional<QByteArray>> data(QString mimeType) override { co_return find(mimeType); }
    bool writeItems(const PasteboardSnapshot& items) override {
        ++m_changeCount;
        if (failNextWrite) {
            failNextWrite = false;
            return false;
        }
        m_items = items.isEmpty() ? PasteboardSnapshot{} : PasteboardSnapshot{items.first()};
        itemWrites.append(m_items);
        if (const std::optional<QByteArray> text = find(QStringLiteral("text/plain")))
            writes.append(QString::fromUtf8(*text));
        return true;
    }

    void copyByAnotherClient(const QString& text) {
        ++m_changeCount;
        m_items = {PasteboardItem{{{QStringLiteral("text/plain"), text.toUtf8()}}}};
    }
    void copyByAnotherClient(const PasteboardItem& item) {
        ++m_changeCount;
        m_items = {item};
    }
    const PasteboardSnapshot& items() const { return m_items; }

    QStringList writes;
    QList<PasteboardSnapshot> itemWrites;
    int clearCount = 0;
    bool failNextWrite = false;

private:
    std::optional<QByteArray> find(const QString& mimeType) const {
        if (m_items.isEmpty())
            return std::nullopt;
        for (const auto& [type, bytes] : m_items.first().data)
            if (type == mimeType)
                return bytes;
        return std::nullopt;
    }

    PasteboardSnapshot m_items;
    qint64 m_changeCount = 0;
};
