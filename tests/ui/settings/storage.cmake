# The storage section: the library folder, its notices and the clean-ups.
