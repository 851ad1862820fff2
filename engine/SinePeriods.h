#pragma once

// The engine's own files include the sine periods from here; they live in analysis/, which
// the settings link too.
#include "analysis/SinePeriods.h"
