#pragma once
// Files served from the document root (the executable's directory) for GET
// requests that no route takes: only regular files that lie under the root
// once the path and every link in it are resolved, and only the usual web
// file types (html, js, css, xml, xsl, txt, svg, ttf, otf, woff2, woff, eot,
// png, jpg, jpeg, gif, bmp, ico, icns). A path that ends with "/" serves the
// folder's index.html. The configuration, the API description (json) and the
// program itself (no extension) are never served.

#include <optional>
#include <string>

#include "core/scanengine/rest/http/http_message.h"

namespace qz::http {

class StaticFiles {
 public:
  // The root is resolved once; a root that cannot be resolved serves nothing.
  explicit StaticFiles(const std::string& document_root);

  // The file's answer, or nothing when the path names no file that may be
  // served. `path` is the decoded request path.
  std::optional<Response> Serve(const std::string& path) const;

  // The content type of an allowed extension (lower case, without the dot),
  // or null.
  static const char* ContentTypeOf(const std::string& extension);

 private:
  std::string root_;
};

}  // namespace qz::http
