#pragma once

#include "platform/clipboard/Pasteboard.h"

#include <QStringList>

// An in-memory clipboard. `copyByAnotherClient` plays another application's
// copy; `writes` lists what this process put on it, in order.
class FakePasteboard final : public Pasteboard {
public:
    qint64 changeCount() const override { return m_changeCount; }
    void clearContents() override {
        ++m_changeCount;
        m_text.clear();
        ++clearCount;
    }
    void setString(const QString& text) override {
        ++m_changeCount;
        m_text = text;
        writes.append(text);
    }
    QString string() const override { return m_text; }

    void copyByAnotherClient(const QString& text) {
        ++m_changeCount;
        m_text = text;
    }

    QStringList writes;
    int clearCount = 0;

private:
    qint64 m_changeCount = 0;
    QString m_text;
};
