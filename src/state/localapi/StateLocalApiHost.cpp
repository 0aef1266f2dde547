/*
 * Takes over the given context and reports app state while its pointer is non-null.
 */
#include "state/localapi/StateLocalApiHost.h"

#include "state/VirevidState.h"

StateLocalApiHost::StateLocalApiHost(LocalApiStateContext context) : m_context(std::move(context)) {}

bool StateLocalApiHost::hasAppState() const { return !m_context.state.isNull(); }
