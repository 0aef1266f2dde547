#pragma once

#include <QString>

// The symbolic name of an error number ("ENOSPC"), the form log lines and
// comparisons use; the number itself when it has no name.
QString errnoName(int errorNumber);
