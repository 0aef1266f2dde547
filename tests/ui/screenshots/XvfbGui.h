#pragma once

// Whether the program runs on its private X server (Xvfb is installed).
bool xvfbAvailable();
