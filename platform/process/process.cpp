#include "platform/process/process.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>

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
#include <thread>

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
    if (!::CreatePipe(&r, &w, nullptr, 0)) return fail(systemError("pipe"));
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

// The inherited environment block without the variables `environment` leaves out; empty
// when nothing is left out, for the child to inherit ours unchanged.
std::wstring environmentBlock(const Environment& environment) {
  std::wstring block;
  if (environment.unset.empty()) return block;
  std::vector<std::wstring> unset;
  for (const auto& name : environment.unset) unset.push_back(win::widen(name));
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
  if (block.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// A started child, registered to be stopped and waited for should we be stopped first. The
// entry goes before the handles close; closing the job ends what is left in it.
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

Result<Child> spawn(const std::string& program, const std::vector<std::string>& args, Stdio stdio,
                    const Environment& environment = {}) {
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
  if (environment.ownGroup) job = TRY(killOnCloseJob());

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
  BOOL ok = ::CreateProcessW(path->c_str(), line.data(), nullptr, nullptr, listed > 0, flags,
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
    child.stop = interrupt::stopGroup(reinterpret_cast<intptr_t>(child.process.h), reinterpret_cast<intptr_t>(child.job.h));
  } else {
    child.stop = interrupt::stopChild(reinterpret_cast<intptr_t>(child.process.h));
  }
  return child;
}

Result<> wait(Child& child) {
  const Handle& process = child.process;
  if (::WaitForSingleObject(process.h, INFINITE) != WAIT_OBJECT_0) return fail(systemError("wait"));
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
  // Our own streams are handed over, except to a child kept away from our console.
  const bool directOut = !environment.ownGroup && &out == &std::cout;
  const bool directErr = !environment.ownGroup && (&err == &std::cerr || &err == &std::clog);
  Pipe outPipe, errPipe;
  if (!directOut) TRY(outPipe.open());
  if (!directErr) TRY(errPipe.open());
  Handle in;
  if (environment.ownGroup) in = TRY(openNul(false));
  out.flush();
  err.flush();
  Child child = TRY(spawn(program, args, {in.h, outPipe.write.h, errPipe.write.h}, environment));
  outPipe.write.reset();
  errPipe.write.reset();
  // Both pipes are drained together so that a child filling one of them never blocks.
  std::mutex writing;
  auto copy = [&writing](HANDLE from, std::ostream& to) {
    drain(from, [&](const char* p, DWORD n) {
      std::lock_guard<std::mutex> lock(writing);
      to.write(p, static_cast<std::streamsize>(n));
    });
  };
  std::thread errThread;
  if (errPipe.read.h != nullptr) errThread = std::thread(copy, errPipe.read.h, std::ref(err));
  if (outPipe.read.h != nullptr) copy(outPipe.read.h, out);
  if (errThread.joinable()) errThread.join();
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

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::process {

namespace {

class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  void toNull(int fd) {
    const int flags = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    ::posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", flags, 0);
  }
  void dup(int from, int to) { ::posix_spawn_file_actions_adddup2(&actions_, from, to); }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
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

// Our environment without the variables `environment` leaves out.
std::vector<char*> childEnvironment(const Environment& environment) {
  std::vector<char*> kept;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (std::ranges::find(environment.unset, text.substr(0, text.find('='))) == environment.unset.end()) {
      kept.push_back(*entry);
    }
  }
  kept.push_back(nullptr);
  return kept;
}

// A started child, registered to be stopped and waited for should we be stopped first.
struct Child {
  pid_t pid = 0;
  bool group = false;  // leads a session and process group of its own
  interrupt::Entry stop;
};

Result<Child> spawn(const std::string& program, const std::vector<std::string>& args,
                    const FileActions& actions, const Environment& environment = {}) {
  // Output we hold must reach the shared descriptors before the child writes to them.
  std::cout.flush();
  std::cerr.flush();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Started and registered with our signals held; the child starts with none blocked.
  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | (environment.ownGroup ? POSIX_SPAWN_SETSID : 0));
  std::vector<char*> envp;
  if (!environment.unset.empty()) envp = childEnvironment(environment);
  Child child;
  child.group = environment.ownGroup;
  int err;
  {
    interrupt::Hold hold;
    err = ::posix_spawnp(&child.pid, program.c_str(), actions.get(), &attr, argv.data(),
                         envp.empty() ? environ : envp.data());
    if (err == 0) {
      child.stop = child.group ? interrupt::stopGroup(child.pid, child.pid) : interrupt::stopChild(child.pid);
    }
  }
  ::posix_spawnattr_destroy(&attr);
  if (err == 0) return child;
  if (err == ENOENT && program.find('/') == std::string::npos) {
    return fail("exec: " + text::quote(program) + ": executable file not found in $PATH");
  }
  return fail("exec " + program + ": " + std::strerror(err));
}

Result<> wait(Child& child) {
  const pid_t pid = child.pid;
  // Waited for without reaping, so that the handler never stops a pid that is free again.
  siginfo_t info;
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  // What it started and left running ends with it; unreaped, it keeps the group's id ours.
  if (child.group) ::kill(-pid, SIGKILL);
  child.stop.release();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(std::string("wait: ") + std::strerror(errno));
  }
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

// Reads what is there; false at the end of the stream.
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

}  // namespace

Result<std::string> output(const std::string& program, const std::vector<std::string>& args) {
  Pipe out;
  TRY(out.open());
  FileActions actions;
  actions.dup(out.write, STDOUT_FILENO);
  actions.toNull(STDERR_FILENO);
  Child child = TRY(spawn(program, args, actions));
  out.closeWrite();
  std::string captured;
  for (std::string chunk; readSome(out.read, chunk);) captured += chunk;
  out.closeRead();
  TRY(wait(child));
  return text::trimSpace(captured);
}

Result<> run(const std::string& program, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err, const Environment& environment) {
  // The process's own streams are handed over as they are, except to a child kept away from
  // our terminal; anything else gets a pipe that is copied into it.
  const bool directOut = !environment.ownGroup && &out == &std::cout;
  const bool directErr = !environment.ownGroup && (&err == &std::cerr || &err == &std::clog);
  Pipe outPipe;
  Pipe errPipe;
  FileActions actions;
  if (environment.ownGroup) actions.toNull(STDIN_FILENO);
  if (!directOut) {
    TRY(outPipe.open());
    actions.dup(outPipe.write, STDOUT_FILENO);
  }
  if (!directErr) {
    TRY(errPipe.open());
    actions.dup(errPipe.write, STDERR_FILENO);
  }
  out.flush();
  err.flush();
  Child child = TRY(spawn(program, args, actions, environment));
  outPipe.closeWrite();
  errPipe.closeWrite();

  // Both pipes are drained together so that a child filling one of them never blocks.
  struct Source {
    Pipe& pipe;
    std::ostream& to;
  };
  Source sources[] = {{outPipe, out}, {errPipe, err}};
  for (;;) {
    pollfd fds[2];
    Source* owners[2];
    nfds_t n = 0;
    for (Source& s : sources) {
      if (s.pipe.read < 0) continue;
      fds[n] = {s.pipe.read, POLLIN, 0};
      owners[n++] = &s;
    }
    if (n == 0) break;
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      for (Source& s : sources) s.pipe.closeRead();  // the child then ends on SIGPIPE
      break;
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      std::string chunk;
      if (readSome(fds[i].fd, chunk)) {
        owners[i]->to.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      } else {
        owners[i]->pipe.closeRead();
      }
    }
  }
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
  FileActions actions;
  actions.toNull(STDIN_FILENO);
  actions.toNull(STDOUT_FILENO);
  Child child = TRY(spawn(opener, args, actions));
  return wait(child);
}

}  // namespace platform::process

#endif
