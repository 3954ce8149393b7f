#pragma once
// Small files that a crash or a power cut leaves whole, with the old content
// or the new: the new content goes to a temporary file with a unique name
// beside the file (mode 0600) and is synced; only then does it take the
// file's name, and the folder is synced after, so that the name lasts too.
//
//   Staged staged = stage_file(target, bytes);
//   if (!staged.file) ... staged.error (errno), staged.failed_at
//   if (int err = staged.file->replace(); err != 0) ...     // over the old file
//   if (int err = staged.file->create_target(); err != 0) ... // only where there is none (EEXIST)

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

namespace vm {

// The synced temporary file; removed when the object goes unless it took the
// target's name.
class StagedFile {
 public:
  StagedFile(std::filesystem::path temp, std::filesystem::path target)
      : temp_(std::move(temp)), target_(std::move(target)) {}
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  const std::filesystem::path& path() const { return temp_; }

  // Renames it over the target, then syncs the folder. Answers 0, or the
  // error number of the rename (the temporary file is then removed).
  int replace();
  // Gives the target its content only where the target does not exist yet
  // (EEXIST otherwise; the file in place is left as it is), then syncs the
  // folder. Answers 0 or the error number; the temporary file stays until the
  // object goes, so replace() may still follow.
  int create_target();

 private:
  std::filesystem::path temp_;
  std::filesystem::path target_;
};

struct Staged {
  enum class Step { none, create, write };
  std::optional<StagedFile> file;
  // When there is no file: the step that failed and its error number.
  Step failed_at = Step::none;
  int error = 0;
};

// Writes `bytes` to a new file "<target>.tmp-XXXXXX" beside `target` and
// syncs it. Nothing is left behind when a step fails.
Staged stage_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// Syncs a folder's entries (best effort: a folder that cannot be opened is left).
void sync_folder(const std::filesystem::path& folder);

// For tests: called by replace() between the synced write and the rename, with
// the temporary file and the target. Empty by default.
void set_before_replace_hook(
    std::function<void(const std::filesystem::path& temp, const std::filesystem::path& target)> hook);

}  // namespace vm
