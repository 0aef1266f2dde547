/*
 * Builds the error a durable write throws. The errno selects the user's sentence and the kind
 * gives the step's name, which goes into both the log detail and the wrapped PosixError.
 */
#include "core/DurableWriteError.h"

#include "core/ErrnoName.h"
#include "core/PosixError.h"
#include "core/Redaction.h"

#include <QCoreApplication>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

// Groups errnos by what the user can act on, so a used-up quota (EDQUOT) reads like a full disk
// and a read-only file system (EROFS) like a refused permission.
QString userTextFor(int errorNumber) {
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
        return QCoreApplication::translate("DurableWriteError", "There is not enough disk space to save the file.");
    case EACCES:
    case EPERM:
    case EROFS:
        return QCoreApplication::translate("DurableWriteError", "The file could not be saved because access was denied.");
    case EEXIST:
        return QCoreApplication::translate("DurableWriteError", "A file with that name already exists.");
    default:
        return QCoreApplication::translate("DurableWriteError", "The file could not be saved.");
    }
}

// The views point at string literals, so they stay valid after the return. With no default case, a
// compiler that checks enum switches can report a new Kind without a name.
QStringView stepName(DurableWriteError::Kind kind) {
    switch (kind) {
    case DurableWriteError::Kind::inspectTarget: return u"inspectTarget";
    case DurableWriteError::Kind::createTemporary: return u"createTemporary";
    case DurableWriteError::Kind::setMode: return u"setMode";
    case DurableWriteError::Kind::write: return u"write";
    case DurableWriteError::Kind::syncFile: return u"syncFile";
    case DurableWriteError::Kind::closeFile: return u"closeFile";
    case DurableWriteError::Kind::rename: return u"rename";
    case DurableWriteError::Kind::syncFolder: return u"syncFolder";
    }
    return u"";
}

} // namespace

// A full disk during the write step gives "step=write errno=ENOSPC path=" and the redacted path.
// The three values go into one arg() call, so a "%1" inside the path is not substituted again.
DurableWriteError::DurableWriteError(Kind kind, int errorNumber, const QString& path)
    : Error(u"durable_write_failed"_s, userTextFor(errorNumber),
            u"step=%1 errno=%2 path=%3"_s.arg(stepName(kind), errnoName(errorNumber), redactedPath(path))),
      m_kind(kind), m_errorNumber(errorNumber) {
    // domainCode() reports this position in the enumeration (write is 3), so reordering Kind
    // changes the codes.
    setKindIndex(static_cast<int>(kind));
    // The errno beneath, so that whoever inspects the chain sees a full disk as one.
    setUnderlyingError(std::make_exception_ptr(PosixError(errorNumber, stepName(kind), path)));
}

QString DurableWriteError::errorName() const {
    return errnoName(m_errorNumber);
}
