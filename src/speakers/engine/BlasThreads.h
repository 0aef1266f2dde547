#pragma once

#include <QProcessEnvironment>

// Whether the run names OpenBLAS's thread count in its environment, in one
// of the variables OpenBLAS itself reads when it loads.
bool blasThreadCountIsAskedFor(const QProcessEnvironment& environment);

// How many threads OpenBLAS runs a product on now.
int blasThreadCount();

// For the program's start, before it starts threads of its own. OpenBLAS is
// linked into the program (the diarizer and the system speech analyser's
// library use it), and its load starts a thread per core that first spins
// and then idles for the whole run. Unless the run asks for a number of
// threads, holds OpenBLAS to one, which runs each product on its caller's
// thread, and ends the threads its load started. Returns how many it ended.
int releaseBlasThreadsStartedAtLoad();
