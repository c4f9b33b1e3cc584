#pragma once
// The forensic check switch. Every forensic check of the engine is named
// "check_" followed by a 13-digit check code ("check_1000000006001" is the
// hologram check); before a postprocessor, a zone processor or a field-group
// processor computes one, it asks IsForensicCheckEnabled whether the
// processing options of the running recognition enable it for the document.
//
// The options that decide:
// - "enableForensics": nothing is computed unless its value is "true".
// - Every key containing "enableCheck" (at its start or after a prefix such
//   as "common.") is a check switch: the text after the first "enableCheck"
//   is its pattern, and the value "true" enables, any other value disables.
//   A pattern is a check code or "*", optionally followed by "@" and a
//   document-type pattern; "*" stands for any run of characters, "?" for one.
// Of the switches whose pattern matches, the one with the greatest pattern in
// byte order decides; since "*" sorts before the digits, a switch naming one
// check code overrides the catch-all for that check. With no matching switch
// the check is not computed.
//
// The attribute and option names below are shared by the stages that write
// forensic verdicts: a field computed from zones carries the zones' names in
// "checked_zones", a failed check points at the zones to look at in
// "focus_zones" (both JSON object texts whose member names are zone names),
// and zone attributes are written only while "enableForensicZones" is "true".

#include <map>
#include <string>

namespace tolvex_internal {

inline constexpr char kCheckedZonesAttribute[] = "checked_zones";
inline constexpr char kFocusZonesAttribute[] = "focus_zones";
inline constexpr char kEnableForensicZonesOption[] = "enableForensicZones";

// True when `check_name` is to be computed for `document_type` under
// `options`. Postprocessors pass the option "__document_type__" as the
// document type, zone processors the name of their template. When forensics
// are on, a check name shorter than 6 characters is std::out_of_range (the
// check code is what follows its first six characters).
bool IsForensicCheckEnabled(const std::map<std::string, std::string>& options, const std::string& document_type,
                            const std::string& check_name);

// True when `pattern` matches the whole of `text`: "*" matches any run of
// characters (also none), "?" exactly one, every other byte itself (letter
// case counts; there is no escape and no bracket syntax).
bool MatchesWildcard(const std::string& text, const std::string& pattern);

}  // namespace tolvex_internal
