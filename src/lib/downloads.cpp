/*
 * Saves a download in two steps: start_download_file() makes an empty file under a temporary name,
 * and finish_download_file() renames it once its content is complete. Both pass the suggested name
 * through download_file_name(), so the temporary and final names are cleaned alike. The final name
 * is claimed by the rename itself, not by a check beforehand, so two downloads finishing together
 * cannot take the same one.
 */
#include "lib/downloads.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/durable_file.h"
#include "core/utf8.h"

namespace vm {

namespace {

// In bytes. Leaves room below the usual 255-byte limit for ".part-XXXXXX" or a number such as "
// (12)".
constexpr std::size_t kMaxName = 200;

// The longest prefix of `s` within `max` bytes that ends on a character boundary.
std::string_view utf8_prefix(std::string_view s, std::size_t max) {
  if (s.size() <= max) return s;
  // s[end] is the first byte cut off. While it is a continuation byte (10xxxxxx) the cut would
  // split a character, so it moves back.
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

}  // namespace

std::string download_file_name(std::string_view suggested) {
  std::string_view base = suggested;
  // Both kinds of slash count: "C:\tmp\a.json" becomes "a.json". A name ending in a slash leaves
  // nothing and ends up as "download".
  if (auto slash = base.find_last_of("/\\"); slash != std::string_view::npos) base = base.substr(slash + 1);
  std::string name;
  for (char c : utf8_lossy(base)) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    name += c;
  }
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(name.begin());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) return "download";
  if (name.size() > kMaxName) {
    auto dot = name.rfind('.');
    // An ending counts as an extension only up to 16 bytes with its dot. A 300-byte name ending in
    // ".json" keeps at most 195 bytes of its front plus those 5.
    std::string ext = dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : "";
    name = std::string(utf8_prefix(name, kMaxName - ext.size())) + ext;
  }
  return name;
}

Result<std::filesystem::path> start_download_file(const std::filesystem::path& folder, std::string_view suggested) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail("The Downloads folder " + folder.string() + " cannot be made: " + ec.message());
  std::string path = (folder / (download_file_name(suggested) + ".part-XXXXXX")).string();
  // Replaces the X's inside `path` itself, so afterwards `path` holds the real name. O_CLOEXEC
  // keeps the descriptor out of programs started meanwhile.
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0)
    return fail("The download cannot be saved in " + folder.string() + ": " + std::generic_category().message(errno));
  ::fchmod(fd, 0644);  // as any file the user saves; mkostemp makes it private
  ::close(fd);
  return std::filesystem::path(path);
}

Result<std::filesystem::path> finish_download_file(const std::filesystem::path& partial, std::string_view suggested) {
  // Taken from the partial file, so the rename stays within one folder.
  const std::filesystem::path folder = partial.parent_path();
  auto given_up = [&](std::string why) -> Result<std::filesystem::path> {
    ::unlink(partial.c_str());
    return fail(std::move(why));
  };
  const std::string name = download_file_name(suggested);
  auto dot = name.rfind('.');
  const std::string stem = dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name;
  const std::string ext = dot != std::string::npos && dot > 0 ? name.substr(dot) : "";
  // "levels.json" is tried first, then "levels (1).json", up to "levels (999).json". Only the last
  // extension is split off: "a.tar.gz" becomes "a.tar (1).gz".
  for (int n = 0; n < 1000; ++n) {
    std::filesystem::path path = folder / (n == 0 ? name : stem + " (" + std::to_string(n) + ")" + ext);
    // Never over a file that is there, also one that appeared a moment ago:
    // a rename that refuses to replace, or where the file system has none, a
    // link (which never replaces) and then the partial name removed.
    int err = 0;
    if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
      err = errno;
      // These errors mean that the kernel or file system does not offer the no-replace rename, not
      // that the name is taken.
      if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        err = ::link(partial.c_str(), path.c_str()) == 0 ? 0 : errno;
        if (err == 0) ::unlink(partial.c_str());
      }
    }
    if (err == 0) {
      sync_folder(folder);
      return path;
    }
    // Only a taken name is worth another number; other errors would come back for each one.
    if (err != EEXIST)
      return given_up("The download cannot be saved in " + folder.string() + ": " +
                      std::generic_category().message(err));
  }
  return given_up("The Downloads folder already holds 1000 files named like " + name + ".");
}

}  // namespace vm
