#include "image/DurableFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "image/Utf8Path.h"

namespace fs = std::filesystem;

namespace {

std::string SystemError(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Makes a rename in `folder` survive a power cut.
bool SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// Gives the temporary `fd` the owner, group and mode of the file at `path`
// that it is to replace, so that a counter shared by a group stays shared
// whoever replaced it last. A process that may not give a file away keeps it,
// but still gives it the group when it belongs to that group itself.
void TakeOverOwnerAndMode(int fd, const std::string& path) {
  struct stat replaced {};
  if (::stat(path.c_str(), &replaced) != 0) {
    return;  // a new file: made for its owner alone
  }
  if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
    [[maybe_unused]] const int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
  }
  ::fchmod(fd, replaced.st_mode & 0777);
}

}  // namespace

std::string ReplaceFile(const std::string& path, std::string_view text) {
  std::string temporary = path + std::string(kTemporaryInfix) + "XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    return SystemError("cannot create a temporary file beside it");
  }
  TakeOverOwnerAndMode(fd, path);
  std::string error;
  if (!WriteAll(fd, text)) {
    error = SystemError("cannot write it");
  } else if (::fsync(fd) != 0) {
    error = SystemError("cannot sync it");
  }
  if (::close(fd) != 0 && error.empty()) {
    error = SystemError("cannot write it");
  }
  if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = SystemError("cannot put it in place");
  }
  if (!error.empty()) {
    ::unlink(temporary.c_str());
    return error;
  }
  if (!SyncFolder(fs::path(path).parent_path())) {
    return SystemError("cannot sync its folder");
  }
  return {};
}

namespace {

// How long a FileLock sleeps between two looks at a lock another process holds.
constexpr auto kLockPoll = std::chrono::milliseconds(100);

// Opens (making it when missing) the lock file for the file at `guarded`,
// made with that file's group and mode, less the execute bits; -1 with errno
// set when it cannot. A lock file that only its maker may write is still
// locked, read-only, rather than refused.
int OpenLockFile(const std::string& lockPath, const std::string& guarded) {
  struct stat status {};
  const bool guardedExists = ::stat(guarded.c_str(), &status) == 0;
  const mode_t mode = guardedExists ? (status.st_mode & 0666) : 0600;
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd >= 0) {
    if (guardedExists) {
      [[maybe_unused]] const int grouped = ::fchown(fd, static_cast<uid_t>(-1), status.st_gid);
      ::fchmod(fd, mode);  // the umask took bits away
    }
    return fd;
  }
  if (errno != EEXIST) {
    return -1;
  }
  fd = ::open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  return fd >= 0 || errno != EACCES ? fd
                                    : ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

// What the process holding the lock wrote in it: one short line.
std::string LockHolder(int fd) {
  char text[256];
  const ssize_t got = ::pread(fd, text, sizeof text, 0);
  std::string holder(text, static_cast<size_t>(std::max<ssize_t>(got, 0)));
  return holder.substr(0, holder.find('\n'));
}

void WriteLockHolder(int fd, const std::string& holder) {
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, holder.data(), holder.size(), 0);
  }
}

}  // namespace

FileLock::FileLock(const std::string& path, const LockWait& wait) {
  const std::string lockPath = path + ".lock";
  const int fd = OpenLockFile(lockPath, path);
  if (fd < 0) {
    error_ = SystemError(("cannot open the lock file " + lockPath).c_str());
    return;
  }
  // Looked at again and again rather than waited on in the system, so that
  // a stop asked for between two looks is never missed.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) {
      continue;
    }
    if (errno != EWOULDBLOCK) {
      error_ = SystemError(("cannot lock " + lockPath).c_str());
    } else if (const std::string holder = LockHolder(fd);
               wait.keepWaiting && !wait.keepWaiting(holder)) {
      error_ = "stopped while waiting for " + lockPath +
               (holder.empty() ? std::string() : ", held by " + holder);
    }
    if (!error_.empty()) {
      ::close(fd);
      return;
    }
    std::this_thread::sleep_for(kLockPoll);
  }
  WriteLockHolder(fd, wait.holder + "\n");
  handle_ = fd;
}

FileLock::~FileLock() {
  if (held()) {
    // Closing the only descriptor drops the lock.
    ::close(static_cast<int>(handle_));
  }
}

AppendedFile::AppendedFile(const std::string& path) {
  // Non-blocking, so that a FIFO without a reader fails at once; a device or
  // a FIFO is refused below before anything is written. Never through a
  // symbolic link, which anyone who may write the folder could point at
  // another file.
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    error_ = errno == ELOOP ? "it is a symbolic link" : SystemError("cannot open it");
    return;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    error_ = "it is not a regular file";
    return;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle_ = fd;
}

AppendedFile::~AppendedFile() {
  if (open()) {
    ::close(static_cast<int>(handle_));
  }
}

std::string AppendedFile::Append(std::string_view line) {
  const int fd = static_cast<int>(handle_);
  // One write: with O_APPEND the system puts it at the end whole, so lines
  // that other processes append at the same time never cut into it.
  ssize_t written = 0;
  do {
    written = ::write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) {
    return SystemError("cannot write it");
  }
  if (written != static_cast<ssize_t>(line.size())) {
    // The part that went out is taken back, so that the next line, of this
    // run or another, starts on a line of its own rather than after half of
    // this one. The descriptor stands just past that part.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    const bool cutBack = end >= written && ::ftruncate(fd, end - written) == 0;
    return std::string("cannot write it: the disk is full or the file at its size limit") +
           (cutBack ? "" : "; a part of the line is left at its end");
  }
  return ::fsync(fd) == 0 ? std::string() : SystemError("cannot sync it");
}
