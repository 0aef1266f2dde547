// Filled in with the index diagnostics.
