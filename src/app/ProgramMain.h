#pragma once

// The process entry point: the probe mode, the restart-to-finish marker, the
// single-instance hand-over, then the application itself.
int programMain(int argc, char** argv);
