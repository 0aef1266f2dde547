# The page: its scroll requests, recycle bin swap and focus, and both hosts.
