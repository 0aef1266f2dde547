#pragma once

#include "state/VirevidStateServices.h"

struct ApplicationServices;

// What the state is made over: the services' parts it reads and keeps.
VirevidStateServices applicationStateServices(ApplicationServices& services);
