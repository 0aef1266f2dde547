# The first-run welcome's views.
