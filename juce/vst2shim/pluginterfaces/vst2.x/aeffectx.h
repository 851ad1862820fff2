// Everything lives in aeffect.h (see there for the two layout fixes).
#pragma once
#include "aeffect.h"
