#include "HammersteinSweep.h"

#include <cmath>

namespace analysis
{

double HammersteinSweep::getRateConstant() const noexcept
{
    return duration / std::log (endFrequency / startFrequency);
}

} // namespace analysis
