#pragma once
// TEMPORARY STUB
inline double& rememberedLiveTextHeightStorage() { static double h = 0; return h; }
inline void setRememberedLiveTextHeight(double h) { rememberedLiveTextHeightStorage() = h; }
inline double liveTextLineHeight() { return 16; }
