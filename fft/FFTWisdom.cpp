#include "fft/FFTWisdom.h"

#include <fftw3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    bool makeFolders (const std::string& folder)
    {
        // mkdir -p: each component in turn, an existing one is fine.
        for (size_t slash = 1; slash != std::string::npos; )
        {
            slash = folder.find ('/', slash + 1);
            const auto part = folder.substr (0, slash);

            if (::mkdir (part.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }

        return true;
    }
}

std::string FFTWisdom::getHeaderLine()
{
    return std::string ("klanquist fftw wisdom; ") + fftw_version;
}

std::string FFTWisdom::getCacheFile()
{
    const char* xdg = std::getenv ("XDG_CACHE_HOME");

    // Relative XDG paths are invalid and are to be ignored.
    if (xdg != nullptr && xdg[0] == '/')
        return std::string (xdg) + "/klanquist/fftw-wisdom";

    const char* home = std::getenv ("HOME");

    if (home != nullptr && home[0] == '/')
        return std::string (home) + "/.cache/klanquist/fftw-wisdom";

    return {};
}

bool FFTWisdom::loadOnce()
{
    static bool attempted = false;

    if (attempted)
        return false;

    attempted = true;
    const auto path = getCacheFile();

    if (path.empty())
        return false;

    std::ifstream stream (path, std::ios::binary);
    std::string header;

    if (! stream || ! std::getline (stream, header) || header != getHeaderLine())
        return false;

    std::ostringstream rest;
    rest << stream.rdbuf();

    if (fftw_import_wisdom_from_string (rest.str().c_str()) != 0)
        return true;

    // A file cut short may have been taken in part: start from nothing rather than from
    // whatever FFTW made of it.
    fftw_forget_wisdom();
    return false;
}

bool FFTWisdom::save()
{
    const auto path = getCacheFile();

    if (path.empty())
        return false;

    const auto folder = path.substr (0, path.rfind ('/'));

    if (! makeFolders (folder))
        return false;

    char* wisdom = fftw_export_wisdom_to_string();

    if (wisdom == nullptr)
        return false;

    const std::string text = getHeaderLine() + "\n" + wisdom;
    std::free (wisdom);

    // A name of this process's own beside the target, so that the rename stays within one
    // file system and concurrent writers do not share a temporary file.
    const auto temporary = path + ".tmp." + std::to_string ((long) ::getpid());
    bool written = false;

    if (FILE* file = std::fopen (temporary.c_str(), "wb"))
    {
        written = std::fwrite (text.data(), 1, text.size(), file) == text.size();
        written = (std::fflush (file) == 0) && written;
        written = (std::fclose (file) == 0) && written;
    }

    if (written && std::rename (temporary.c_str(), path.c_str()) == 0)
        return true;

    std::remove (temporary.c_str());
    return false;
}
