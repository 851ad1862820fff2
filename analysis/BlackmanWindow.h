#pragma once

namespace analysis
{

/**
    Blackman window tables, one per length, built on first use and kept for the life of the
    process: w[n] = 0.42 − 0.5·cos(2πn/(L − 1)) + 0.08·cos(4πn/(L − 1)) for n < L − 1 and
    w[L − 1] = 0 exactly.

    get() is thread-safe; the returned table never moves or changes, so callers may keep
    the pointer.
*/
class BlackmanWindow
{
public:
    /** The table of `length` values (length ≥ 2). */
    static const double* get (int length);
};

} // namespace analysis
