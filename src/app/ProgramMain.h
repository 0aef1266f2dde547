#pragma once

// The process entry point: the termination signals, the probe mode, the
// restart-to-finish marker, the single-instance hand-over, then the
// application itself.
int programMain(int argc, char** argv);
