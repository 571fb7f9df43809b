#include "platform/process/process.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <span>

#include "platform/interrupt.hpp"
#include "platform/text/text.hpp"

namespace platform::process {
namespace {

std::unexpected<Error> exitedWith(int status) {
  return fail(Error::withPayload("exit status " + std::to_string(status), ExitStatus{status}));
}

}  // namespace
}  // namespace platform::process

#ifdef _WIN32
#include <cwchar>
#include <mutex>
#include <string_view>

#include "platform/wide.hpp"

namespace platform::process {

namespace {

// One argument as the C runtime's parser (and CommandLineToArgvW) reads it back: quoted when
// it holds blanks or quotes or is empty, backslashes doubled only where they precede a quote.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

bool isFile(const std::wstring& path) {
  DWORD attrs = ::GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The program's full path. A bare name is looked up in %PATH% only, never in the current
// directory (a repository could plant a git.exe there), and only as .exe or .com: batch files
// would run through cmd.exe, whose quoting rules differ.
std::optional<std::wstring> findProgram(const std::string& program) {
  const std::wstring name = win::widen(program);
  auto withExtension = [](const std::wstring& base) -> std::optional<std::wstring> {
    const size_t dot = base.find_last_of(L".\\/");
    if (dot != std::wstring::npos && base[dot] == L'.') {
      if (isFile(base)) return base;
    }
    for (const wchar_t* ext : {L".exe", L".com"}) {
      if (isFile(base + ext)) return base + ext;
    }
    return std::nullopt;
  };
  if (name.find_first_of(L"\\/:") != std::wstring::npos) return withExtension(name);
  const std::string path = [] {
    DWORD n = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring v(n, L'\0');
    n = ::GetEnvironmentVariableW(L"PATH", v.data(), n);
    v.resize(n);
    return win::narrow(v);
  }();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
    if (dir.empty()) continue;
    std::wstring base = win::widen(dir);
    if (base.back() != L'\\' && base.back() != L'/') base += L'\\';
    if (auto found = withExtension(base + name)) return found;
  }
  return std::nullopt;
}

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE v) : h(v) {}
  Handle(Handle&& o) noexcept : h(o.h) { o.h = nullptr; }
  Handle& operator=(Handle&& o) noexcept {
    reset();
    h = o.h;
    o.h = nullptr;
    return *this;
  }
  ~Handle() { reset(); }
  void reset() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    h = nullptr;
  }
};

Error systemError(const std::string& op) { return Error(op + ": " + win::systemMessage(::GetLastError())); }

Result<Handle> openNul(bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
  HANDLE h = ::CreateFileW(L"NUL", write ? GENERIC_WRITE : GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(systemError("open NUL"));
  return Handle(h);
}

struct Pipe {
  Handle read, write;
  Result<> open() {
    HANDLE r = nullptr, w = nullptr;
    if (!::CreatePipe(&r, &w, nullptr, 64 * 1024)) return fail(systemError("pipe"));
    read = Handle(r);
    write = Handle(w);
    return {};
  }
};

// Where a child's standard stream comes from: one of ours (nullptr: our own), NUL, or a
// pipe end.
struct Stdio {
  HANDLE in = nullptr, out = nullptr, err = nullptr;
};

// Handles are made inheritable only for the moment of the start, under a lock, and handed
// over as the only inherited ones, so that no other child keeps a stray pipe end open.
std::mutex spawnMutex;

// The inherited environment block without the variables `environment` leaves out or sets,
// then those it sets; empty when nothing changes, for the child to inherit ours unchanged.
std::wstring environmentBlock(const Environment& environment) {
  std::wstring block;
  if (environment.unset.empty() && environment.set.empty()) return block;
  std::vector<std::wstring> unset;
  for (const auto& name : environment.unset) unset.push_back(win::widen(name));
  for (const auto& [name, value] : environment.set) unset.push_back(win::widen(name));
  wchar_t* strings = ::GetEnvironmentStringsW();
  if (strings == nullptr) return block;
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    // Entries such as "=C:=C:\\dir" start with "=", which is part of their name.
    const std::wstring name(text.substr(0, text.find(L'=', 1)));
    const bool dropped = std::ranges::any_of(unset, [&](const std::wstring& u) {
      return ::CompareStringOrdinal(name.data(), int(name.size()), u.data(), int(u.size()), TRUE) == CSTR_EQUAL;
    });
    if (!dropped) block.append(text).push_back(L'\0');
  }
  ::FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : environment.set) block.append(win::widen(name + "=" + value)).push_back(L'\0');
  if (block.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// A started child, registered to be stopped and waited for should we be stopped first. The
// entry goes before the handles close; closing the job ends what is left in it unless a
// normal end spared it.
struct Child {
  Handle job;
  Handle process;
  interrupt::Entry stop;
};

// A job whose processes all end when its last handle closes.
Result<Handle> killOnCloseJob() {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (job.h == nullptr) return fail(systemError("job object"));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    return fail(systemError("job object"));
  }
  return job;
}

// `inJob`: the child and all it starts run in a job object of their own, which a stop ends.
Result<Child> spawn(const std::string& program, const std::vector<std::string>& args, Stdio stdio,
                    const Environment& environment = {}, bool inJob = false) {
  std::cout.flush();
  std::cerr.flush();
  auto path = findProgram(program);
  if (!path) {
    if (program.find_first_of("\\/:") == std::string::npos) {
      return fail("exec: " + text::quote(program) + ": executable file not found in %PATH%");
    }
    return fail("exec " + program + ": The system cannot find the file specified.");
  }
  std::wstring line;
  appendQuoted(line, win::widen(program));
  for (const std::string& a : args) {
    line += L' ';
    appendQuoted(line, win::widen(a));
  }

  Handle job;
  if (inJob) job = TRY(killOnCloseJob());

  std::lock_guard<std::mutex> lock(spawnMutex);
  // Started and registered under the registry lock: a stop begun meanwhile starts no child.
  interrupt::Hold hold;
  if (interrupt::requested()) return fail("exec " + program + ": interrupted");
  HANDLE self = ::GetCurrentProcess();
  Handle owned[3];
  HANDLE wanted[3] = {stdio.in ? stdio.in : ::GetStdHandle(STD_INPUT_HANDLE),
                      stdio.out ? stdio.out : ::GetStdHandle(STD_OUTPUT_HANDLE),
                      stdio.err ? stdio.err : ::GetStdHandle(STD_ERROR_HANDLE)};
  HANDLE list[3];
  DWORD listed = 0;
  for (int i = 0; i < 3; ++i) {
    HANDLE dup = nullptr;
    if (wanted[i] != nullptr && wanted[i] != INVALID_HANDLE_VALUE &&
        ::DuplicateHandle(self, wanted[i], self, &dup, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
      owned[i] = Handle(dup);
      list[listed++] = dup;
    }
  }
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = owned[0].h;
  si.StartupInfo.hStdOutput = owned[1].h;
  si.StartupInfo.hStdError = owned[2].h;
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attrs(size);
  // In its job before it runs: nothing it starts can escape it.
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | (job.h != nullptr ? CREATE_SUSPENDED : 0);
  auto* list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrs.data());
  if (listed > 0 && ::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
    if (::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list,
                                    listed * sizeof(HANDLE), nullptr, nullptr)) {
      si.lpAttributeList = list_;
      flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
  }
  std::wstring block = environmentBlock(environment);
  PROCESS_INFORMATION pi{};
  // Handles are inherited only through the list: without it, every inheritable handle of ours
  // (a socket) would be.
  BOOL ok = ::CreateProcessW(path->c_str(), line.data(), nullptr, nullptr, si.lpAttributeList != nullptr, flags,
                             block.empty() ? nullptr : block.data(), nullptr, &si.StartupInfo, &pi);
  const DWORD code = ::GetLastError();
  if (si.lpAttributeList != nullptr) ::DeleteProcThreadAttributeList(list_);
  if (!ok) return fail("exec " + program + ": " + win::systemMessage(code));
  Handle thread(pi.hThread);
  Child child{std::move(job), Handle(pi.hProcess), {}};
  if (child.job.h != nullptr) {
    if (!::AssignProcessToJobObject(child.job.h, child.process.h)) {
      const Error failed = systemError("exec " + program + ": job object");
      ::TerminateProcess(child.process.h, 1);
      return fail(failed);
    }
    ::ResumeThread(thread.h);
    child.stop = interrupt::stopJob(reinterpret_cast<intptr_t>(child.process.h), reinterpret_cast<intptr_t>(child.job.h));
  } else {
    child.stop = interrupt::stopChild(reinterpret_cast<intptr_t>(child.process.h));
  }
  return child;
}

Result<> wait(Child& child) {
  const Handle& process = child.process;
  if (::WaitForSingleObject(process.h, INFINITE) != WAIT_OBJECT_0) return fail(systemError("wait"));
  // A normal end: what it started to outlive it (a credential cache) stays when the job's
  // handle closes.
  if (child.job.h != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    ::SetInformationJobObject(child.job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  DWORD status = 0;
  if (!::GetExitCodeProcess(process.h, &status)) return fail(systemError("wait"));
  if (status == 0) return {};
  return exitedWith(static_cast<int>(status));
}

// Calls `chunk` with what arrives until the writer's end closes.
template <class F>
void drain(HANDLE from, F chunk) {
  char buf[64 * 1024];
  DWORD n = 0;
  while (::ReadFile(from, buf, sizeof buf, &n, nullptr) && n > 0) chunk(buf, n);
}

}  // namespace

Result<std::string> output(const std::string& program, const std::vector<std::string>& args) {
  Pipe out;
  TRY(out.open());
  Handle nul = TRY(openNul(true));
  Child child = TRY(spawn(program, args, {nullptr, out.write.h, nul.h}));
  out.write.reset();
  std::string captured;
  drain(out.read.h, [&](const char* p, DWORD n) { captured.append(p, n); });
  TRY(wait(child));
  return text::trimSpace(captured);
}

Result<> run(const std::string& program, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err, const Environment& environment) {
  // Our own streams, standard input included, are handed over as they are.
  const bool directOut = &out == &std::cout;
  const bool directErr = &err == &std::cerr || &err == &std::clog;
  Pipe outPipe, errPipe;
  if (!directOut) TRY(outPipe.open());
  if (!directErr) TRY(errPipe.open());
  out.flush();
  err.flush();
  Child child = TRY(spawn(program, args, {nullptr, outPipe.write.h, errPipe.write.h}, environment, true));
  outPipe.write.reset();
  errPipe.write.reset();
  // Both pipes are read as data arrives, so that a child filling one of them never blocks, and
  // only until the child has ended and what it wrote is read: a process it left running may
  // hold them open.
  struct Source {
    Handle& pipe;
    std::ostream& to;
  };
  Source sources[] = {{outPipe.read, out}, {errPipe.read, err}};
  bool gone = false;
  char buf[64 * 1024];
  for (;;) {
    bool open = false, read = false;
    for (Source& s : sources) {
      if (s.pipe.h == nullptr) continue;
      DWORD available = 0, n = 0;
      if (!::PeekNamedPipe(s.pipe.h, nullptr, 0, nullptr, &available, nullptr)) {
        s.pipe.reset();  // every writer has closed it
        continue;
      }
      open = true;
      if (available == 0) continue;
      if (!::ReadFile(s.pipe.h, buf, std::min<DWORD>(available, sizeof buf), &n, nullptr) || n == 0) {
        s.pipe.reset();
        continue;
      }
      s.to.write(buf, static_cast<std::streamsize>(n));
      read = true;
    }
    if (!open || (gone && !read)) break;
    if (!read) gone = ::WaitForSingleObject(child.process.h, 5) == WAIT_OBJECT_0;
  }
  outPipe.read.reset();
  errPipe.read.reset();
  TRY(wait(child));
  out.flush();
  err.flush();
  if (!out || !err) return fail("write error");
  return {};
}

Result<> openURL(const std::string& url) {
  // The opener's chatter must not mix into our standard output; its complaints stay visible.
  Handle in = TRY(openNul(false));
  Handle nul = TRY(openNul(true));
  Child child = TRY(spawn("rundll32", {"url.dll,FileProtocolHandler", url}, {in.h, nul.h, nullptr}));
  return wait(child);
}

}  // namespace platform::process

#else  // POSIX

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

extern char** environ;

namespace platform::process {

namespace {

// What a child's standard descriptor becomes: one of ours as it is (from < 0 and no null),
// the null device, or a descriptor of ours (a pipe end).
struct Redirect {
  int to;
  int from = -1;
  bool null = false;
};

// Both ends close-on-exec: the child gets its end through dup2 only, and no other child
// inherits a stray copy that would keep the pipe from ending.
struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  Result<> open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    read = fds[0];
    write = fds[1];
    return {};
  }
  void closeRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

// Our environment without the variables `environment` leaves out or sets, then those it sets,
// then `mark` (an entry, or empty). `storage` holds the set entries' text.
std::vector<char*> childEnvironment(const Environment& environment, std::string_view mark,
                                    std::vector<std::string>& storage) {
  std::vector<char*> kept;
  const std::string_view markName = mark.substr(0, mark.find('='));
  auto changed = [&](std::string_view name) {
    return std::ranges::find(environment.unset, name) != environment.unset.end() ||
           std::ranges::any_of(environment.set, [&](const auto& v) { return v.first == name; }) ||
           (!mark.empty() && name == markName);
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!changed(text.substr(0, text.find('=')))) kept.push_back(*entry);
  }
  for (const auto& [name, value] : environment.set) storage.push_back(name + "=" + value);
  if (!mark.empty()) storage.emplace_back(mark);
  for (std::string& entry : storage) kept.push_back(entry.data());
  kept.push_back(nullptr);
  return kept;
}

// Where execvp would look for `program`: itself when it names a path, else each directory of
// $PATH (an empty one is the working directory, as for the shell).
std::vector<std::string> candidates(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/bin:/usr/bin";
  std::vector<std::string> found;
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    found.push_back((dir.empty() ? "." : dir) + "/" + program);
    start = end + 1;
  }
  return found;
}

// A descriptor of ours, closed with its owner.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// A started child, registered to be stopped and waited for should we be stopped first. Under
// a reaper, `pid` is the reaper's and `status` the pipe that brings the child's wait status.
struct Child {
  pid_t pid = 0;
  Fd status;
  interrupt::Entry stop;
  std::string mark;  // under a reaper: the entry in the environment of what it started
};

// What the stop signals (and SIGCHLD, which a reaper sets for itself) are to the program:
// those that whoever started us ignores stay ignored, as they would across exec; the others
// get their defaults back.
struct Dispositions {
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGCHLD};
  bool ignored[4] = {};
  static Dispositions ours() {
    Dispositions d;
    for (int i = 0; i < 4; ++i) {
      struct sigaction old {};
      d.ignored[i] = ::sigaction(kSignals[i], nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
    }
    return d;
  }
  void apply() const {
    for (int i = 0; i < 4; ++i) ::signal(kSignals[i], ignored[i] ? SIG_IGN : SIG_DFL);
  }
};

#ifdef __linux__
// The open descriptors from `first` on but `keep`, as /proc/self/fd lists them, closed:
// getdents64 into a buffer on the stack, as opendir would allocate. The listing starts again
// after each batch that closed any, so that what a close does to the directory being read
// never hides a descriptor; it ends with a batch that finds nothing more to close. False when
// /proc cannot be read.
bool closeListed(int first, int keep) {
  const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  alignas(8) char buf[4096];
  bool listed = true;
  for (;;) {
    const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n <= 0) {
      listed = n == 0;
      break;
    }
    bool closed = false;
    for (long at = 0; at < n;) {
      const auto* d = reinterpret_cast<const dirent64*>(buf + at);
      at += d->d_reclen;
      long fd = 0;
      const char* c = d->d_name;
      for (; *c >= '0' && *c <= '9' && fd <= INT_MAX / 10; ++c) fd = fd * 10 + (*c - '0');
      const bool number = c != d->d_name && *c == '\0';  // not "." or ".."
      if (!number || fd < first || fd == keep || fd == dir) continue;
      ::close(static_cast<int>(fd));
      closed = true;
    }
    if (closed && ::lseek(dir, 0, SEEK_SET) != 0) {
      listed = false;
      break;
    }
  }
  ::close(dir);
  return listed;
}
#endif

// Every descriptor from `first` on but `keep`, whatever opened it without close-on-exec (a
// library's socket pair, a kept-alive connection): system calls only.
void closeFrom(int first, int keep) {
#ifdef SYS_close_range
  const auto from = static_cast<unsigned>(first);
  const auto kept = static_cast<unsigned>(keep);
  if (keep < first ? ::syscall(SYS_close_range, from, ~0u, 0u) == 0
                   : (keep == first || ::syscall(SYS_close_range, from, kept - 1, 0u) == 0) &&
                         ::syscall(SYS_close_range, kept + 1, ~0u, 0u) == 0) {
    return;
  }
#endif
#ifdef __linux__
  // Without close_range (Linux before 5.9, or a container's seccomp profile that refuses it):
  // the open ones only, so that a start costs the same whatever the limit on open descriptors.
  if (closeListed(first, keep)) return;
#endif
  // Without /proc: one by one, up to that limit.
  rlimit limit{};
  long last = 65535;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    last = static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 1 << 20)) - 1;
  }
  for (long fd = first; fd <= last; ++fd) {
    if (fd != keep) ::close(static_cast<int>(fd));
  }
}

// The program's side of a fork, system calls only: its descriptors (the standard three and
// nothing else of ours), its signals, then exec; the errno of a failed start goes to
// `report`. `deathSignal`: SIGKILL when its parent (a reaper) dies without a chance to stop
// it, as a stopped git would never act on SIGTERM.
[[noreturn]] void exec(const std::vector<std::string>& paths, char* const* argv, char* const* env,
                       std::span<const Redirect> redirects, const Dispositions& dispositions, int report,
                       bool deathSignal, pid_t parent) {
#ifdef __linux__
  if (deathSignal && (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)) ::_exit(127);
#else
  (void)deathSignal;
  (void)parent;
#endif
  // Out of the way of the standard numbers it may have taken.
  if (report <= STDERR_FILENO) report = ::fcntl(report, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  for (const Redirect& r : redirects) {
    int fd = r.from;
    if (r.null) fd = ::open("/dev/null", r.to == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (fd == r.to) ::fcntl(fd, F_SETFD, 0);  // a pipe end that took a closed standard number
    else if (fd >= 0) ::dup2(fd, r.to);
  }
  closeFrom(STDERR_FILENO + 1, report);
  dispositions.apply();
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int failed = ENOENT;
  for (const std::string& path : paths) {
    ::execve(path.c_str(), argv, env);
    if (errno == EACCES) failed = EACCES;
    else if (errno != ENOENT && errno != ENOTDIR) {
      failed = errno;
      break;
    }
  }
  (void)!::write(report, &failed, sizeof failed);
  ::_exit(127);
}

// Starts the program, under a reaper of its own when `reaped` (Linux: see
// interrupt::becomeReaper), so that a stop ends what it started, and only that.
Result<Child> spawn(const std::string& program, const std::vector<std::string>& args,
                    std::span<const Redirect> redirects, const Environment& environment = {},
                    bool reaped = false) {
#ifndef __linux__
  reaped = false;
#endif
  // Output we hold must reach the shared descriptors before the child writes to them.
  std::cout.flush();
  std::cerr.flush();
  // Everything the child needs is made here: between fork and exec it may only make system calls.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Child child;
#ifdef __linux__
  if (reaped) child.mark = interrupt::adoptOrphans();
#endif
  std::vector<std::string> storage;
  std::vector<char*> envp;
  if (!environment.unset.empty() || !environment.set.empty() || !child.mark.empty()) {
    envp = childEnvironment(environment, child.mark, storage);
  }
  char** const env = envp.empty() ? environ : envp.data();
  const std::vector<std::string> paths = candidates(program);
  Pipe report;  // the child's errno when it could not start the program; nothing when it did
  TRY(report.open());
  Pipe status;  // under a reaper: the child's wait status
  if (reaped) TRY(status.open());
  const pid_t parent = ::getpid();
  const Dispositions dispositions = Dispositions::ours();

  int err = 0;
  {
    // Started and registered with our signals held; the child puts back their defaults.
    interrupt::Hold hold;
    child.pid = ::fork();
    if (child.pid == 0) {
      if (!reaped) exec(paths, argv.data(), env, redirects, dispositions, report.write, false, parent);
#ifdef __linux__
      if (!interrupt::becomeReaper(parent)) ::_exit(127);
      const pid_t reaper = ::getpid();
      const pid_t git = ::fork();
      if (git == 0) exec(paths, argv.data(), env, redirects, dispositions, report.write, true, reaper);
      if (git < 0) {
        const int failed = errno;
        (void)!::write(report.write, &failed, sizeof failed);
        ::_exit(127);
      }
      // It holds no copy of our files, sockets or locks, nor of the pipes of git's output,
      // for as long as git runs.
      closeFrom(0, status.write);
      interrupt::reap(git, status.write, parent);
#endif
    }
    if (child.pid < 0) err = errno;
    else child.stop = reaped ? interrupt::stopReaper(child.pid) : interrupt::stopChild(child.pid);
  }
  if (child.pid < 0) return fail("exec " + program + ": " + std::strerror(err));
  report.closeWrite();
  if (reaped) {
    status.closeWrite();
    child.status = Fd(std::exchange(status.read, -1));
  }
  ssize_t got;
  while ((got = ::read(report.read, &err, sizeof err)) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof err)) {
    // It never ran: reaped here, so no status of it reaches a caller.
    child.stop.release();
    while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (err == ENOENT && program.find('/') == std::string::npos) {
      return fail("exec: " + text::quote(program) + ": executable file not found in $PATH");
    }
    return fail("exec " + program + ": " + std::strerror(err));
  }
  return child;
}

// Whether the child has ended, without reaping it.
bool ended(pid_t pid, bool block) {
  siginfo_t info{};
  const int options = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
  int r;
  while ((r = ::waitid(P_PID, static_cast<id_t>(pid), &info, options)) < 0 && errno == EINTR) {
  }
  return r < 0 || info.si_pid == pid;
}

Result<> wait(Child& child) {
  // A reaper writes its child's status and ends at once; without it, the reaper itself died,
  // and how it ended is reported.
  int reported = 0;
  bool relayed = false;
  if (child.status.fd >= 0) {
    ssize_t got;
    while ((got = ::read(child.status.fd, &reported, sizeof reported)) < 0 && errno == EINTR) {
    }
    relayed = got == static_cast<ssize_t>(sizeof reported);
  }
  // Waited for without reaping, so that the handler never stops a pid that is free again.
  ended(child.pid, true);
  child.stop.release();
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(std::string("wait: ") + std::strerror(errno));
  }
  if (relayed) status = reported;
#ifdef __linux__
  // The reaper was killed from outside and its git with it: what git started came to us.
  if (child.status.fd >= 0 && !relayed) interrupt::endAdopted(child.mark);
#endif
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return exitedWith(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    std::string name = ::strsignal(WTERMSIG(status));
    if (!name.empty()) {
      name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    }
    return fail("signal: " + name);
  }
  return fail("unexpected wait status " + std::to_string(status));
}

// Reads what is there; false at the end of the stream, or when a non-blocking read finds
// nothing more.
bool readSome(int fd, std::string& into) {
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.assign(buf, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    into.clear();
    return false;  // end, or an error that ends the stream just the same
  }
}

// A descriptor that becomes readable when the process ends (Linux 5.3); -1 where there is none.
int processHandle(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

}  // namespace

Result<std::string> output(const std::string& program, const std::vector<std::string>& args) {
  Pipe out;
  TRY(out.open());
  const Redirect redirects[] = {{STDOUT_FILENO, out.write}, {STDERR_FILENO, -1, true}};
  Child child = TRY(spawn(program, args, redirects));
  out.closeWrite();
  std::string captured;
  for (std::string chunk; readSome(out.read, chunk);) captured += chunk;
  out.closeRead();
  TRY(wait(child));
  return text::trimSpace(captured);
}

Result<> run(const std::string& program, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err, const Environment& environment) {
  // The process's own streams are handed over as they are, with our terminal and our process
  // group; anything else gets a pipe that is copied into it.
  const bool directOut = &out == &std::cout;
  const bool directErr = &err == &std::cerr || &err == &std::clog;
  Pipe outPipe;
  Pipe errPipe;
  std::vector<Redirect> redirects;
  if (!directOut) {
    TRY(outPipe.open());
    redirects.push_back({STDOUT_FILENO, outPipe.write});
  }
  if (!directErr) {
    TRY(errPipe.open());
    redirects.push_back({STDERR_FILENO, errPipe.write});
  }
  out.flush();
  err.flush();
  Child child = TRY(spawn(program, args, redirects, environment, true));
  outPipe.closeWrite();
  errPipe.closeWrite();

  // Both pipes are drained together so that a child filling one of them never blocks; the
  // copy ends with the child, not with the pipes: a process it left running may hold them.
  struct Source {
    Pipe& pipe;
    std::ostream& to;
  };
  Source sources[] = {{outPipe, out}, {errPipe, err}};
  const int exited = outPipe.read >= 0 || errPipe.read >= 0 ? processHandle(child.pid) : -1;
  bool gone = false;
  for (;;) {
    pollfd fds[3];
    Source* owners[2];
    nfds_t n = 0;
    for (Source& s : sources) {
      if (s.pipe.read < 0) continue;
      fds[n] = {s.pipe.read, POLLIN, 0};
      owners[n++] = &s;
    }
    if (n == 0) break;
    const nfds_t watched = n;
    if (!gone && exited >= 0) fds[n++] = {exited, POLLIN, 0};
    // Once it has ended, only what it wrote is left to read; without a process handle, look
    // for its end every 50 ms.
    const int timeout = gone ? 0 : (exited >= 0 ? -1 : 50);
    const int ready = ::poll(fds, n, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      for (Source& s : sources) s.pipe.closeRead();  // the child then ends on SIGPIPE
      break;
    }
    if (ready == 0 && gone) break;
    for (nfds_t i = 0; i < watched; ++i) {
      if (fds[i].revents == 0) continue;
      std::string chunk;
      if (readSome(fds[i].fd, chunk)) {
        owners[i]->to.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      } else {
        owners[i]->pipe.closeRead();
      }
    }
    if (!gone) gone = ended(child.pid, false);
  }
  if (exited >= 0) ::close(exited);
  outPipe.closeRead();
  errPipe.closeRead();
  TRY(wait(child));
  out.flush();
  err.flush();
  if (!out || !err) return fail("write error");
  return {};
}

Result<> openURL(const std::string& url) {
  const std::string opener = "xdg-open";
  const std::vector<std::string> args = {url};
  // The opener's chatter must not mix into our standard output; its complaints stay visible.
  const Redirect redirects[] = {{STDIN_FILENO, -1, true}, {STDOUT_FILENO, -1, true}};
  Child child = TRY(spawn(opener, args, redirects));
  return wait(child);
}

}  // namespace platform::process

#endif
