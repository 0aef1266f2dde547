# The storage section's category rows, legacy files and Recycle Bin entry.
