#pragma once

// A Qt Quick list as the screen reader reads it. Qt 6.4 lists a list's
// children in the order its rows were made and keeps the rows the list has
// put in its pool of reusable rows (out of sight, yet neither hidden nor
// moved), so after a filter or a scroll the reader found rows that do not
// show and read the rows out of their order. Once installed, before the first
// window, every `ListView` marked accessible lists its header, the rows it
// shows in their model order, its footer and then its other parts (the
// scroll bar); a row's parts are found as Qt finds them, through items not
// marked accessible. Installed once however often it is called. GUI thread.
void installQuickListAccessible();
