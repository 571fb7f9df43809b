// The file system as the program needs it: the per-user configuration directory, whole-file
// reads, safe replacement of a file, the opening modes of inputs and downloads, temporary
// directories. OS errors read "open PATH: No such file or directory".
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/interrupt.hpp"
#include "platform/io.hpp"

namespace platform::fs {

// Payload of OS errors, so callers can tell "does not exist" apart.
struct OSError {
  int code = 0;  // errno
};
bool isNotExist(const Error& e);

// $XDG_CONFIG_HOME, else $HOME/.config (on Windows %AppData%). A relative $XDG_CONFIG_HOME
// is ignored, as the XDG base directory rules ask.
Result<std::string> userConfigDir();

Result<std::string> readFile(const std::string& path);
// The whole of a regular file (a symbolic link to one is followed) of at most `limit` bytes.
// It is opened without blocking and its opened descriptor checked, so that a FIFO or a
// device is refused at once (NotRegularFile) rather than waited on or read without end; the
// null device reads as empty. A longer file fails with FileTooLarge.
Result<std::string> readRegularFile(const std::string& path, uint64_t limit);
struct NotRegularFile {};
struct FileTooLarge {};
// Whether something is at the path, symbolic links followed, that is no regular file: a
// device (the null device too), a FIFO, a directory. False when nothing is there or the
// system cannot tell, so that what uses the path next reports why.
bool isNonRegular(const std::string& path);
// Replaces the file safely: temporary file in the same directory, flushed, renamed over the
// old one; keeps the old file's mode (newMode for a new file); follows a symbolic link so
// the link survives.
Result<> writeFileAtomic(const std::string& path, std::string_view data, unsigned newMode);
// The file that the path finally names, symbolic links followed (on Windows the path as
// given): where writeFileAtomic writes.
Result<std::string> resolveLinks(const std::string& path);
// Removes the temporary files that writeFileAtomic leaves beside `path` when it is killed
// outright. Only for a caller that holds the file's lock: then none of them is in use.
void removeAtomicLeftovers(const std::string& path);

// An exclusive lock on a file of its own (created empty with mode 0600, never removed), held
// until destroyed: flock on POSIX systems, LockFileEx on Windows. Waits up to `wait` for
// another holder; then fails with a LockBusy payload.
class FileLock {
 public:
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  static Result<std::unique_ptr<FileLock>> acquire(const std::string& path, std::chrono::milliseconds wait);

 private:
  explicit FileLock(intptr_t handle) : handle_(handle) {}
  intptr_t handle_;
};
struct LockBusy {};
bool isLockBusy(const Error& e);
// Sets the permission bits of an existing file, symbolic links followed; nothing on Windows,
// whose files have none.
Result<> setMode(const std::string& path, unsigned mode);
Result<> mkdirAll(const std::string& path, unsigned mode);  // existing directories keep their mode
Result<> remove(const std::string& path);
Result<> removeAll(const std::string& path);
// "tarn-pull-diff-*", mode 0700. With `removal`, the directory is registered for removal on
// a stop from the moment it exists.
Result<std::string> makeTempDir(std::string_view pattern, interrupt::Entry* removal = nullptr);

// The system's own separator, for paths this program builds and shows.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

std::string dirName(std::string_view path);
// Last path element, trailing separators ignored ("/" and, on Windows, "\\"). A path with
// no element ("" or only separators) gives "", so callers can substitute their own name.
std::string baseName(std::string_view path);
std::string cleanPath(std::string_view path);  // lexical: "//", ".", ".." collapsed

// A file opened for reading; knows its remaining size when it is a regular file.
class File : public io::Reader {
 public:
  ~File() override;
  Result<size_t> read(char* buf, size_t n) override;
  std::optional<uint64_t> remainingSize() const override;
  bool isRegular() const;
  int fd() const { return fd_; }

  static Result<std::unique_ptr<File>> open(const std::string& path);
  // A regular file only (a symbolic link to one is followed): opened without waiting, as
  // readRegularFile does, so that a FIFO or a device fails at once with NotRegularFile.
  static Result<std::unique_ptr<File>> openRegular(const std::string& path);
  static std::unique_ptr<File> stdinStream();  // closing leaves the stream open

 private:
  friend Result<std::string> readRegularFile(const std::string& path, uint64_t limit);
  explicit File(int fd, bool owned) : fd_(fd), owned_(owned) {}
  static std::unique_ptr<File> owning(int fd, const std::string& path);
  int fd_;
  bool owned_;
  std::string path_;  // for error texts
};

// A writable destination: a created/truncated file (0666 before umask), written through so
// that what arrived is in the file whenever the program is stopped; an exclusively created
// file (for the attachment download), removed on a stop until it is kept; or the standard
// output.
class OutFile {
 public:
  ~OutFile();
  std::ostream& stream();
  Result<> close();  // flushes; reports a failed write
  void keep();       // an exclusively created file stays, whatever stops the program now
  const std::string& path() const { return path_; }

  static Result<std::unique_ptr<OutFile>> create(const std::string& path);
  static Result<std::unique_ptr<OutFile>> createExclusive(const std::string& path, unsigned mode);
  static std::unique_ptr<OutFile> wrap(std::ostream& out);  // closing leaves it open

 private:
  OutFile() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string path_;
};

// Writes all of `bytes` to `out`. A failure names the destination, a file's path or
// "standard output" for any other stream, and the system's reason where it is known
// ("write out.bin: No space left on device"), else "output stream failed".
Result<> writeAll(std::ostream& out, std::string_view bytes);
// Flushes `out`, a failure reported as writeAll reports it.
Result<> flushAll(std::ostream& out);

// Whether the stream is a terminal (an OS file that is a character device).
bool isTerminal(const std::ostream& out);

// Environment lookup that tells unset apart from empty.
std::optional<std::string> lookupEnv(const std::string& name);
// Changes the process's environment, which child processes inherit; an empty value is kept
// as set-and-empty.
Result<> setEnv(const std::string& name, const std::string& value);
Result<> unsetEnv(const std::string& name);

// The path that std::filesystem needs for a UTF-8 name (on Windows a narrow string would be
// read in the ANSI code page).
std::filesystem::path nativePath(std::string_view utf8);

}  // namespace platform::fs
