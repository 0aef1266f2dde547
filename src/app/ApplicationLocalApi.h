#pragma once

struct ApplicationServices;

// The local API's server, with the helper copy it keeps in step and the
// installer of the command-line helper; the application object hands it its
// request handler once the state exists.
void makeApplicationLocalApiServer(ApplicationServices& services);
