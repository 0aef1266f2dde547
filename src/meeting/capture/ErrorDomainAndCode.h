#pragma once

#include <QString>
#include <QStringView>

#include <exception>

// The domain and code a failure is classified by: an `Error`'s own, else the
// exception's type name with code 0 ("unknown" when nothing is held).
struct ErrorDomainAndCode {
    QString domain;
    qint64 code = 0;
};
ErrorDomainAndCode errorDomainAndCode(const std::exception_ptr& error);

// The category word of an error domain as failure receipts store it: "sck",
// "avfoundation", "cocoa", "osstatus", "posix", "app" for the program's own
// errors, "other" for the rest.
QString errorDomainCategory(QStringView domain);
