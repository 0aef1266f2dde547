/*
 * Builds the base error from a fixed code, a translatable message and an untranslated detail that
 * carries the seconds.
 */
#include "core/TimeoutError.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

TimeoutError::TimeoutError(double seconds)
    : Error(u"timed_out"_s, QCoreApplication::translate("TimeoutError", "The operation timed out."),
            u"timed out after %1 s"_s.arg(seconds)),
      m_seconds(seconds) {}
