/*
 * Builds an Error from an errno: a code from its name, a translated message around strerror's
 * text, and a log detail with the path redacted.
 */
#include "core/PosixError.h"

#include "core/ErrnoName.h"
#include "core/Redaction.h"

#include <QCoreApplication>

#include <cstring>

using namespace Qt::Literals::StringLiterals;

// strerror answers in the locale's encoding, hence fromLocal8Bit.
PosixError::PosixError(int errorNumber, QStringView operation, const QString& path)
    : Error(u"posix#"_s + errnoName(errorNumber),
            QCoreApplication::translate("PosixError", "The operation could not be completed (%1).")
                .arg(QString::fromLocal8Bit(std::strerror(errorNumber))),
            u"op=%1 errno=%2 path=%3"_s.arg(operation, errnoName(errorNumber), redactedPath(path))),
      m_errorNumber(errorNumber) {}
