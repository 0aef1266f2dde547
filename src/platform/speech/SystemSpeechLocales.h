#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// The system speech transcriber as the speech backend asks about it: whether
// it can run on this machine, the locales it serves and those whose models
// are installed. Identifiers have an underscore between language and region
// ("en_US").
//
// The GUI thread; the answers may take a while (a folder scan), so they are
// coroutines.
class SystemSpeechLocales {
public:
    virtual ~SystemSpeechLocales() = default;

    // Whether the transcriber can run here at all.
    virtual bool isAvailable() const = 0;
    // In the system's order.
    virtual QCoro::Task<QStringList> supportedLocales() = 0;
    virtual QCoro::Task<QStringList> installedLocales() = 0;
    // The supported locale that `identifier` names in another spelling
    // ("en-US", "en_us"), or none.
    virtual QCoro::Task<std::optional<QString>> supportedLocaleEquivalent(QString identifier) = 0;
};
