// Filled in with the persistence benchmark.
