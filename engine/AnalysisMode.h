#pragma once

// The engine's own files include the modes from here; they live in analysis/, which the
// renderer links too.
#include "analysis/AnalysisMode.h"
