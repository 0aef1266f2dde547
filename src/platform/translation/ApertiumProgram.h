#pragma once

#include <QString>

// The apertium program found on PATH; empty when there is none. Without it
// the machine has no translation service at all.
QString apertiumProgramOnPath();
