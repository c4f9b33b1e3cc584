#pragma once
// Request parameters as the service reads them: the query string, then the
// fields of an application/x-www-form-urlencoded body, whose values replace
// those of the query; names and values are percent-decoded with "+" read as a
// blank. A name given twice keeps its last value, a field without "=" has the
// empty value, and a field with an empty name is dropped. Malformed percent
// escapes stay as they are written.

#include <map>
#include <string>
#include <string_view>

namespace qz::http {

std::string UrlDecode(std::string_view text, bool plus_is_blank);

// Adds the fields of a query string or form body to `out`.
void ParseUrlEncodedFields(std::string_view text, std::map<std::string, std::string>& out);

// Whether a Content-Type value names a form-encoded body (the media type
// compared without case, parameters after ";" ignored).
bool IsFormContentType(std::string_view content_type);

std::map<std::string, std::string> ParseRequestParameters(std::string_view query, std::string_view content_type,
                                                          std::string_view body);

}  // namespace qz::http
