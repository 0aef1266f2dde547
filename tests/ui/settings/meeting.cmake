# The Meeting Recording section.
