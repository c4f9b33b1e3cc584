#pragma once
// The library's file helpers: finding its data files through the VRCM_*
// directories, wide-path opening and copying, directory creation and tests.
// Wide paths are converted to UTF-8, the file system's encoding here.

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace vorn {

std::string ToMultibyte(const std::wstring& text);
std::wstring ToWide(const std::string& text);

// VRCM_FIRMWARE_DIR, VRCM_CONFIG_DIR, VRCM_PLUGIN_DIR in that order: the first
// that holds `name` gives its path; otherwise the bare name (the working
// directory).
std::wstring find_file(const std::wstring& name);

// Opens a file by wide path and mode; null when either converts to 1024 bytes
// or more, or the file cannot be opened.
FILE* wopen_file(const std::wstring& path, const std::wstring& mode);

// Creates every directory of `path`; 0, or -1 with errno from the last
// creation attempted (EEXIST counts as success for the caller).
int mkpath(const std::string& path, mode_t mode);

// $HOME, or the password database's home of the current user.
std::string getHomeDir();

// Copies a whole file (through a temporary file renamed over the
// destination); true when the source was not empty and every byte was
// written.
bool wcopy_file(const std::wstring& source, const std::wstring& destination);

// Whether `dir` holds a non-directory entry whose name begins with `prefix`.
bool hasDirFile(const std::string& dir, const std::string& prefix);

bool starts_with(const std::string& text, const std::string& prefix);

}  // namespace vorn
