// The fake's meta-object, compiled once for every test program that uses it.
#include "fakes/ui/FakeStorageSettingsActions.h"
