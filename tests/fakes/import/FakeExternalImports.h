#pragma once

#include "import/ExternalImports.h"

#include <QList>
#include <QStringList>
#include <QUrl>

// Records every import request ("imports.importFiles") with its files and entry.
class FakeExternalImports final : public ExternalImports {
public:
    struct Request {
        QList<QUrl> urls;
        ExternalImportEntry entry = ExternalImportEntry::finder;
        bool operator==(const Request&) const = default;
    };

    explicit FakeExternalImports(QStringList* sharedCalls = nullptr) : m_shared(sharedCalls) {}

    void importFiles(const QList<QUrl>& urls, ExternalImportEntry entry) override {
        requests.append({urls, entry});
        if (m_shared)
            m_shared->append(QStringLiteral("imports.importFiles"));
    }

    QList<Request> requests;

private:
    QStringList* m_shared = nullptr;
};
