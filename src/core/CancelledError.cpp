/*
 * Gives Error a fixed "cancelled" as first and last argument, with a translated sentence between.
 */
#include "core/CancelledError.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

CancelledError::CancelledError()
    : Error(u"cancelled"_s, QCoreApplication::translate("CancelledError", "The operation was cancelled."),
            u"cancelled"_s) {}
