# The detail page's view model, its menu and its stand-ins.
