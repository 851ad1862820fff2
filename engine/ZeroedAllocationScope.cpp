#include "engine/ZeroedAllocationScope.h"

namespace
{
    // Initial-exec: read from malloc, where a dynamic TLS lookup could itself allocate.
    thread_local int scopeDepth __attribute__ ((tls_model ("initial-exec"))) = 0;
}

ZeroedAllocationScope::ZeroedAllocationScope() noexcept     { ++scopeDepth; }
ZeroedAllocationScope::~ZeroedAllocationScope()             { --scopeDepth; }

bool ZeroedAllocationScope::isActive() noexcept             { return scopeDepth > 0; }
