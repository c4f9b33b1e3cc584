#pragma once
// Small string and path helpers that components share.

#include <string>
#include <vector>

namespace qz::utils {

// The text after the last '/' or '\'; the whole text without either. A path
// ending in a separator gives an empty name.
std::string GetFileName(const std::string& path);

// The text after the last '.' anywhere in the string; empty without a dot.
std::string GetFileExtension(const std::string& path);

// True when token is one whole item of the separator-delimited list, e.g. a
// debug switch name in "flex_form_recog_stat_x|flex_form_recog_stat". The
// empty token matches an empty item.
bool ContainsDelimitedToken(const std::string& list, const std::string& token, char separator);

// Appends the pieces between separators to out, empty ones included: n
// separators give n + 1 pieces.
void SplitString(std::vector<std::string>& out, const std::string& text, char separator);

// Writes the bytes of text to the file, truncating it: 0, -1 for a null path,
// -5 when the file cannot be opened.
int SaveStringToFile(const char* path, const std::string& text);

}  // namespace qz::utils
