#pragma once

// What the save at quit did: nothing before the index was ever loaded, else
// whether its blocking save reached the disk.
enum class TerminationFlushOutcome { skipped, succeeded, failed };
