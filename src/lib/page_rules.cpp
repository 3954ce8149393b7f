#include "lib/page_rules.h"

namespace vm {

bool is_app_page(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/';
}

Navigation navigation_for(std::string_view uri) {
  if (is_app_page(uri)) return Navigation::follow;
  // A blob of our own origin, "blob:vellamont://app/<id>".
  if (uri.starts_with("blob:") && is_app_page(uri.substr(5))) return Navigation::download;
  if (uri.starts_with("data:")) return Navigation::download;
  if (uri.starts_with("mailto:")) return Navigation::mail;
  return Navigation::refuse;
}

std::string window_page_address(std::string_view url) {
  if (is_app_page(url)) {
    std::string_view path = url.substr(kAppOrigin.size());
    return std::string(kAppOrigin) + (path.empty() ? "/" : std::string(path));
  }
  // Anything with a scheme or a host of its own is not a path of the program.
  if (url.find("://") != std::string_view::npos || url.starts_with("//")) return {};
  auto colon = url.find(':');
  auto slash = url.find('/');
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) return {};
  std::string path(url);
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return std::string(kAppOrigin) + path;
}

}  // namespace vm
