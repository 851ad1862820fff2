#pragma once

#include <string>

/**
    The per-user cache of FFTW wisdom, so that measured transform plans are made once per
    machine rather than once per process: the program and the headless measurer share it.

    The file is $XDG_CACHE_HOME/klanquist/fftw-wisdom (~/.cache/klanquist/fftw-wisdom when
    XDG_CACHE_HOME is unset or not absolute). Its first line names the FFTW version that
    wrote it; a file from another version, or one FFTW cannot read, is ignored and replaced
    the next time plans are made. Writing goes through a temporary file and a rename, so a
    reader never sees half a file even when several processes plan at once.

    Not thread-safe: every call must be made under FFTReal's planner mutex (FFTW's planner is
    global state anyway).
*/
namespace FFTWisdom
{
    /** Reads the cache into FFTW's wisdom, the first time it is called in the process only.
        Returns true when the file was read and accepted. */
    bool loadOnce();

    /** Writes all of FFTW's current wisdom to the cache. Returns false when the file could
        not be written (a read-only home, say); planning works as before then. */
    bool save();

    /** The cache file's full path; empty when neither XDG_CACHE_HOME nor HOME is usable. */
    std::string getCacheFile();

    /** The header line (without newline) this FFTW version writes and accepts. */
    std::string getHeaderLine();
}
