#pragma once

#include <QList>
#include <QStringView>
#include <QUrl>

// Where an outside import came from.
enum class ExternalImportEntry { finder, dock, api };

QStringView externalImportEntryRawText(ExternalImportEntry entry);

// Admission and import of files handed over from outside once start-up has
// completed. The import subsystem implements it; the null logs and imports
// nothing.
class ExternalImports {
public:
    virtual ~ExternalImports() = default;
    virtual void importFiles(const QList<QUrl>& urls, ExternalImportEntry entry) = 0;
};

class NullExternalImports final : public ExternalImports {
public:
    void importFiles(const QList<QUrl>& urls, ExternalImportEntry entry) override;
};
