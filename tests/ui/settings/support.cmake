# The Feedback & Support section and the acknowledgements page.
