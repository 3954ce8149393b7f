/*
 * Writes bytes to a temporary file, syncs it, then gives it the target's name by rename or link
 * and syncs the folder. A non-empty `temp_` means the object still owns the temporary name and its
 * destructor will unlink it.
 */
#include "core/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

namespace vm {

namespace {

std::mutex hook_mutex;
std::function<void(const std::filesystem::path&, const std::filesystem::path&)>& hook() {
  // Never freed, so it stays usable while other statics are being destroyed.
  static auto* h = new std::function<void(const std::filesystem::path&, const std::filesystem::path&)>;
  return *h;
}

bool write_all(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    // One call may take only part: if 4 of 10 bytes go out, the loop goes on with the other 6.
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

std::filesystem::path folder_of(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

}  // namespace

// Emptying the source's `temp_` explicitly keeps its destructor from unlinking the file that now
// belongs to this object.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : temp_(std::exchange(other.temp_, {})), target_(std::move(other.target_)) {}

StagedFile::~StagedFile() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

int StagedFile::replace() {
  {
    // Held while the hook runs, so a hook must not call set_before_replace_hook itself.
    std::lock_guard lock(hook_mutex);
    if (hook()) hook()(temp_, target_);
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return errno;
  // The name is gone after the rename; clearing it keeps the destructor from unlinking it.
  temp_.clear();
  sync_folder(folder_of(target_));
  return 0;
}

int StagedFile::create_target() {
  // link() never replaces: a file that appeared meanwhile stays.
  const int linked = ::link(temp_.c_str(), target_.c_str());
  const int err = linked == 0 ? 0 : errno;
  if (err == 0) sync_folder(folder_of(target_));
  return err;  // the temporary name goes with the object
}

Staged stage_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  Staged out;
  // Beside the target because neither rename nor link works across file systems.
  std::string name = target.string() + ".tmp-XXXXXX";
  // mkostemp makes the file 0600 whatever the umask, under a name no one else has.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    out.failed_at = Staged::Step::create;
    out.error = errno;
    return out;
  }
  const bool written = write_all(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  // Saved before close and unlink, which may overwrite errno.
  const int err = errno;
  ::close(fd);
  if (!written) {
    ::unlink(name.c_str());
    out.failed_at = Staged::Step::write;
    out.error = err;
    return out;
  }
  out.file.emplace(std::filesystem::path(name), target);
  return out;
}

void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void set_before_replace_hook(
    std::function<void(const std::filesystem::path& temp, const std::filesystem::path& target)> h) {
  std::lock_guard lock(hook_mutex);
  hook() = std::move(h);
}

}  // namespace vm
