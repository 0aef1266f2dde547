#pragma once

// The process entry point: the command line, the termination signals, the probe mode, the
// instance lock with the hand-over of a later launch, the restart-to-finish
// marker, then the application itself.
int programMain(int argc, char** argv);
