/*
 * Keeps import requests without importing anything: the full arguments go into a list, while the
 * call log gets just the operation name.
 */
#pragma once

#include "fakes/CallRecorder.h"
#include "import/ExternalImports.h"

#include <QList>
#include <QUrl>

// Records every import request ("imports.importFiles") with its files and entry.
class FakeExternalImports final : public ExternalImports {
public:
    struct Request {
        QList<QUrl> urls;
        ExternalImportEntry entry = ExternalImportEntry::finder;
        bool operator==(const Request&) const = default;
    };

    // The recorder may be null.
    explicit FakeExternalImports(CallRecorder* recorder = nullptr) : m_log(recorder) {}

    void importFiles(const QList<QUrl>& urls, ExternalImportEntry entry) override {
        // Stored before the log entry is made, and an empty list of files is recorded as well.
        requests.append({urls, entry});
        m_log.note(QStringLiteral("imports.importFiles"));
    }

    QStringList calls() const { return m_log.calls(); }
    QList<Request> requests;

private:
    CallLog m_log;
};
