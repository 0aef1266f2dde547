#pragma once

class PrivateXvfb;

// The X server of this run, or none: the program starts one of its own only
// when the tests it runs include a window suite ("…OnXvfb") and Xvfb is
// installed; every other suite runs offscreen.
const PrivateXvfb* videoViewsXServer();
