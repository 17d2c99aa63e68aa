#include "image/DurableFile.h"

#include <windows.h>
// windows.h names its own ReplaceFileA/W so; ours is the one declared above.
#undef ReplaceFile

#include <filesystem>
#include <random>

#include "image/Utf8Path.h"

namespace fs = std::filesystem;

namespace {

std::string WindowsError(const char* what) {
  return std::string(what) + ": Windows error " + std::to_string(GetLastError());
}

// Made exclusively and shared with nobody until it is closed.
HANDLE CreateTemporary(const std::string& path, std::wstring& temporary) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = path + std::string(kTemporaryInfix);
    for (size_t n = 0; n < kTemporarySuffixLength; ++n) {
      name += kLetters[random() % (sizeof kLetters - 1)];
    }
    temporary = PathFromUtf8(name).wstring();
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
      return file;
    }
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

std::string ReplaceFile(const std::string& path, std::string_view text) {
  std::wstring temporary;
  const HANDLE file = CreateTemporary(path, temporary);
  if (file == INVALID_HANDLE_VALUE) {
    return WindowsError("cannot create a temporary file beside it");
  }
  std::string error;
  DWORD written = 0;
  if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size()) {
    error = WindowsError("cannot write it");
  } else if (!FlushFileBuffers(file)) {
    error = WindowsError("cannot sync it");
  }
  CloseHandle(file);
  if (error.empty() && !MoveFileExW(temporary.c_str(), PathFromUtf8(path).c_str(),
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = WindowsError("cannot put it in place");
  }
  if (!error.empty()) {
    DeleteFileW(temporary.c_str());
  }
  return error;
}

namespace {

// How long a FileLock sleeps between two looks at a lock another process holds.
constexpr DWORD kLockPollMs = 100;
// The byte locked, far past the holder's line: Windows keeps a process that
// does not hold a locked range from reading it.
constexpr DWORD kLockedByte = 0x40000000;

// What the process holding the lock wrote in it: one short line.
std::string LockHolder(HANDLE file) {
  char text[256];
  DWORD got = 0;
  OVERLAPPED at{};
  if (!ReadFile(file, text, sizeof text, &got, &at)) {
    got = 0;
  }
  const std::string holder(text, got);
  return holder.substr(0, holder.find('\n'));
}

void WriteLockHolder(HANDLE file, const std::string& holder) {
  DWORD written = 0;
  OVERLAPPED at{};
  if (WriteFile(file, holder.data(), static_cast<DWORD>(holder.size()), &written, &at)) {
    SetFilePointer(file, static_cast<LONG>(written), nullptr, FILE_BEGIN);
    SetEndOfFile(file);
  }
}

}  // namespace

FileLock::FileLock(const std::string& path, const LockWait& wait) {
  const std::string lockPath = path + ".lock";
  const HANDLE file = CreateFileW(PathFromUtf8(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error_ = WindowsError(("cannot open the lock file " + lockPath).c_str());
    return;
  }
  // Looked at again and again rather than waited on in the system, so that
  // a stop asked for between two looks is never missed.
  for (;;) {
    OVERLAPPED at{};
    at.Offset = kLockedByte;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      break;
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION) {
      error_ = WindowsError(("cannot lock " + lockPath).c_str());
    } else if (const std::string holder = LockHolder(file);
               wait.keepWaiting && !wait.keepWaiting(holder)) {
      error_ = "stopped while waiting for " + lockPath +
               (holder.empty() ? std::string() : ", held by " + holder);
    }
    if (!error_.empty()) {
      CloseHandle(file);
      return;
    }
    Sleep(kLockPollMs);
  }
  WriteLockHolder(file, wait.holder + "\n");
  handle_ = reinterpret_cast<std::intptr_t>(file);
}

FileLock::~FileLock() {
  if (held()) {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
  }
}

AppendedFile::AppendedFile(const std::string& path) {
  // Appending only: every write lands at the end, whoever else appends. A
  // symbolic link is opened as itself, to be refused below.
  const HANDLE file =
      CreateFileW(PathFromUtf8(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error_ = WindowsError("cannot open it");
    return;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(file, &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(file);
    error_ = "it is a symbolic link";
    return;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    error_ = "it is not a regular file";
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
}

AppendedFile::~AppendedFile() {
  if (open()) {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
  }
}

std::string AppendedFile::Append(std::string_view line) {
  const auto file = reinterpret_cast<HANDLE>(handle_);
  DWORD written = 0;
  if (!WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
      written != line.size()) {
    return WindowsError("cannot write it");
  }
  return FlushFileBuffers(file) ? std::string() : WindowsError("cannot sync it");
}
