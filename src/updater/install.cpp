/*
 * Puts new program bytes in place by way of a temporary file and a rename. A small guard object
 * owns the temporary file's descriptor and name, so each early return cleans up.
 */
#include "updater/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vm {

namespace {

// Reads errno, so call it straight after the failing call; the guard's own close and unlink run
// only once the message is built.
Status failed(const std::string& step) {
  return fail("The update could not be installed: " + step + " (" + std::strerror(errno) + ").");
}

// Closes and, unless released, removes the temporary file.
struct TempFile {
  std::string path;
  int fd = -1;
  bool keep = false;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!keep && !path.empty()) ::unlink(path.c_str());
  }
};

}  // namespace

Status replace_program_file(const std::filesystem::path& program, std::string_view bytes) {
  struct stat target {};
  if (::stat(program.c_str(), &target) != 0) return failed("the program file " + program.string() + " is not there");
  if (!S_ISREG(target.st_mode))
    return fail("The update could not be installed: " + program.string() + " is not a file.");

  TempFile temp;
  temp.path = (program.parent_path() / ("." + program.filename().string() + ".update-XXXXXX")).string();
  // Fills in the X's in place and creates the file readable and writable by its owner only, hence
  // the fchmod below.
  temp.fd = ::mkstemp(temp.path.data());
  if (temp.fd < 0) {
    // Nothing was created, so the guard must have no name to remove.
    temp.path.clear();
    return failed("no temporary file could be made beside the program");
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(temp.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failed("writing the new program failed");
    // A write may take only part of the bytes; the next one continues after them.
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(temp.fd, target.st_mode & 07777) != 0) return failed("the new program's permissions could not be set");
  // Must come before the rename, or a crash could leave the program's name on incomplete data.
  if (::fsync(temp.fd) != 0) return failed("the new program could not be flushed to disk");
  if (::close(temp.fd) != 0) {
    // The descriptor is spent even when close fails; the guard must not close it again.
    temp.fd = -1;
    return failed("the new program could not be closed");
  }
  temp.fd = -1;
  if (::rename(temp.path.c_str(), program.c_str()) != 0) return failed("the program file could not be replaced");
  temp.keep = true;
  // The rename itself reaches the disk with its folder.
  int dir = ::open(program.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ok_status();
}

}  // namespace vm
