/*
 * Runs the file system functions against a real disk, real environment variables and, on POSIX
 * systems, real devices and a pseudo-terminal. A fixture gives each of its tests a fresh temporary
 * directory; a test prepares files there, calls the function and checks the outcome with helpers
 * that go through the standard library or plain system calls, so that a fault in the tested code
 * cannot hide itself. Failures are checked by exact message or by the payload that callers branch
 * on. What depends on separators, modes, links or devices sits in preprocessor branches, one set
 * for Windows and one for POSIX systems.
 */
#include "platform/fs/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testsupport/assert_ok.hpp"
#include "testsupport/test_home.hpp"

namespace platform::fs {
namespace {

namespace stdfs = std::filesystem;

// Sets a variable, or unsets it for std::nullopt.
void setEnv(const char* name, const std::optional<std::string>& value) {
  // Inside this unnamed namespace the helper hides the setEnv of platform::fs, so unqualified
  // calls in the tests come here. An empty string is a value and leaves the variable set but
  // empty; only std::nullopt removes it.
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

// Owns one temporary directory per test: SetUp creates it, TearDown deletes it with everything
// inside. Tests name their files through path(), so they cannot meet each other's files, and
// entries() can be compared with an exact list.
class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the template must be a writable string
    // that ends in them; dir_ takes its value only afterwards, once the name is real.
    std::string tmpl = (stdfs::temp_directory_path() / "fs-test-XXXXXX").string();
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
    // without its directory.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  // remove_all deletes symbolic links themselves and does not follow them, so links made by a test
  // do not lead the cleanup elsewhere.
  void TearDown() override { stdfs::remove_all(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Writes the file and then sets the mode explicitly: the mode a file gets at creation is cut by
  // the umask, while chmod gives exactly the bits asked for.
  void put(const std::string& name, const std::string& data, mode_t mode = 0644) {
    // The unnamed stream is destroyed at the end of this statement, so the data is flushed and the
    // file closed before chmod runs.
    std::ofstream(path(name), std::ios::binary) << data;
    ::chmod(path(name).c_str(), mode);
  }
  static unsigned modeOf(const std::string& p) {
    // stat follows symbolic links, so for a link this gives the mode of the file it leads to. The
    // mask drops the file type and keeps the permission bits, with set-user-ID, set-group-ID and
    // sticky.
    struct stat st;
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
  static std::string slurp(const std::string& p) {
    // Binary mode and istreambuf_iterator hand over every byte as stored, with no line-end
    // translation and no skipped white space.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Lists the names directly inside the directory, hidden ones included, so a temporary file left
  // behind by a failed or finished write shows up. Sorting is needed because directory_iterator
  // promises no order.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (auto& e : stdfs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

#ifdef _WIN32
// Windows counterparts of the POSIX-only tests further down (modes, links, devices, ttys).
TEST(UserConfigDir, FromAppData) {
  testsupport::EnvGuard appData("AppData");
  setEnv("AppData", "C:\\Users\\u\\AppData\\Roaming");
  EXPECT_EQ(userConfigDir().value(), "C:\\Users\\u\\AppData\\Roaming");
  setEnv("AppData", std::nullopt);
  auto missing = userConfigDir();
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "%AppData% is not defined");
}

TEST_F(FsTest, WindowsNamesAreUTF8) {
  // Cyrillic and an emoji: read in the ANSI code page they would not be found.
  const std::string sub = path("\xd0\xbf\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0 \xf0\x9f\x8c\xb2");
  // The path now holds both separators, the "/" from path() and this backslash, and Windows
  // accepts either.
  const std::string file = sub + "\\\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.json";
  ASSERT_TRUE(mkdirAll(sub + "\\deeper", 0700).has_value());
  ASSERT_TRUE(writeFileAtomic(file, "first", 0600).has_value());
  // The first write creates the file; this one has to replace an existing file, which is a
  // separate case for a rename on Windows.
  ASSERT_TRUE(writeFileAtomic(file, "second", 0600).has_value());
  EXPECT_EQ(readFile(file).value(), "second");
  std::vector<std::string> names;
  for (auto& e : stdfs::directory_iterator(nativePath(sub))) {
    // u8string yields char8_t elements in C++20, so the name is copied element by element into an
    // ordinary string for the comparison.
    auto u8 = e.path().filename().u8string();
    names.emplace_back(u8.begin(), u8.end());
  }
  std::sort(names.begin(), names.end());
  // Exactly two names also shows that neither of the two writes left a temporary file.
  EXPECT_EQ(names, (std::vector<std::string>{"deeper", "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.json"}));
  EXPECT_EQ(baseName(file), "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.json");
  EXPECT_TRUE(OutFile::createExclusive(sub + "\\att.bin", 0600).has_value());
  EXPECT_TRUE(removeAll(sub).has_value());
  EXPECT_TRUE(entries().empty());
}

TEST_F(FsTest, WindowsBytesStayBytes) {
  // The explicit length of 11 keeps the bytes after the embedded NUL. The literal is split after
  // \x1a because a hexadecimal escape would otherwise take the following "e" as another digit.
  const std::string body("a\nb\r\nc\0d\x1a" "e\n", 11);
  auto out = OutFile::create(path("body.bin"));
  ASSERT_TRUE(out.has_value());
  (*out)->stream() << body;
  ASSERT_TRUE((*out)->close().has_value());
  // A file written in text mode would hold "\r\n" for each "\n" and differ here.
  EXPECT_EQ(slurp(path("body.bin")), body);
  EXPECT_EQ(readFile(path("body.bin")).value(), body);  // 0x1A is no end of file
  ASSERT_TRUE(writeFileAtomic(path("atomic.bin"), body, 0600).has_value());
  EXPECT_EQ(slurp(path("atomic.bin")), body);
}

TEST_F(FsTest, WindowsDevicesAndTemporaries) {
  auto nul = File::open("NUL");
  ASSERT_TRUE(nul.has_value());
  EXPECT_FALSE((*nul)->isRegular());
  EXPECT_EQ((*nul)->remainingSize(), std::nullopt);
  auto nulOut = OutFile::create("NUL");
  ASSERT_TRUE(nulOut.has_value());
  EXPECT_FALSE(isTerminal((*nulOut)->stream()));  // a character device, not a console

  // A directory opens, as on POSIX systems, and is no regular file (the C runtime says it is).
  ASSERT_TRUE(mkdirAll(path("sub"), 0700).has_value());
  auto dir = File::open(path("sub"));
  ASSERT_OK(dir);
  EXPECT_FALSE((*dir)->isRegular());
  EXPECT_EQ((*dir)->remainingSize(), std::nullopt);
  EXPECT_TRUE(isNotExist(File::open(path("missing")).error()));

  testsupport::EnvGuard tmpdir("TMPDIR");
  setEnv("TMPDIR", std::nullopt);
  auto made = makeTempDir("tarn-pull-diff-*");
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(stdfs::is_directory(nativePath(*made))) << *made;
  EXPECT_NE(made->find("\\tarn-pull-diff-"), std::string::npos) << *made;
  EXPECT_TRUE(removeAll(*made).has_value());
}

TEST(Paths, WindowsSeparators) {
  struct Case {
    std::string in, base, dir;
  };
  // The third row shows how the two functions treat a trailing separator: baseName ignores it and
  // gives "name", while dirName cuts at it and keeps "name" in the directory. Joining the two
  // results therefore does not always give back the input.
  const Case cases[] = {
      {"dir\\file.txt", "file.txt", "dir"},
      {"C:\\Users\\u\\report.pdf", "report.pdf", "C:\\Users\\u"},
      {"mixed/dir\\name\\", "name", "mixed/dir\\name"},
      {"\\", "", "\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(baseName(c.in), c.base) << c.in;
    EXPECT_EQ(dirName(c.in), c.dir) << c.in;
  }
}
#else
// POSIX only (modes, links, /dev, ttys); the Windows counterparts are above.
TEST(UserConfigDir, FromEnvironment) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string want;  // "!" prefix: an error with this text
  };
  // An empty variable counts as unset, in both positions: an empty $XDG_CONFIG_HOME falls back to
  // $HOME, and with both empty the error is the same as with both missing.
  const Case cases[] = {
      {"/xdg", "/home/u", "/xdg"},
      {std::nullopt, "/home/u", "/home/u/.config"},
      {"", "/home/u", "/home/u/.config"},
      {"relative/dir", "/home/u", "/home/u/.config"},
      {std::nullopt, std::nullopt, "!neither $XDG_CONFIG_HOME nor $HOME are defined"},
      {"", "", "!neither $XDG_CONFIG_HOME nor $HOME are defined"},
  };
  for (const Case& c : cases) {
    testsupport::EnvGuard xdg("XDG_CONFIG_HOME"), home("HOME");
    setEnv("XDG_CONFIG_HOME", c.xdg);
    setEnv("HOME", c.home);
    auto got = userConfigDir();
    if (c.want[0] == '!') {
      ASSERT_FALSE(got.has_value()) << c.want;
      EXPECT_EQ(got.error().message(), c.want.substr(1));
    } else {
      ASSERT_TRUE(got.has_value()) << c.want;
      EXPECT_EQ(*got, c.want);
    }
  }
}

#endif

TEST_F(FsTest, ReadFile) {
  // The length is given because the data holds a NUL, at which a plain literal would end.
  put("data", std::string("a\0b\n", 4));
  EXPECT_EQ(readFile(path("data")).value(), std::string("a\0b\n", 4));
  put("empty", "");
  EXPECT_EQ(readFile(path("empty")).value(), "");

  auto missing = readFile(path("missing"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "open " + path("missing") + ": No such file or directory");
  EXPECT_TRUE(isNotExist(missing.error()));
  // The check has to see through a wrapped error, since callers add context before someone asks
  // why the read failed.
  EXPECT_TRUE(isNotExist(Error::wrap("read config", missing.error())));

  auto directory = readFile(dir_);
  ASSERT_FALSE(directory.has_value());
#ifndef _WIN32
  // Opening a directory for reading succeeds on POSIX systems and only the read fails, hence
  // "read" and not "open" in the text.
  EXPECT_EQ(directory.error().message(), "read " + dir_ + ": Is a directory");
#endif
  EXPECT_FALSE(isNotExist(directory.error()));
}

// Only a regular file is read, and never more than a byte past the limit: a FIFO would hang
// the read and a device might never end it.
TEST_F(FsTest, ReadRegularFileRefusesWhatIsNoFile) {
  put("data", std::string("a\0b\n", 4));
  put("ten", "0123456789");
  put("empty", "");
  ASSERT_TRUE(mkdirAll(path("sub"), 0700).has_value());
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  stdfs::create_symlink(path("ten"), path("link"));
  stdfs::create_symlink("/dev/null", path("null-link"));
#endif
  // The outcome of readRegularFile for a row. File::openRegular is judged by the same value, with
  // two differences: it has no limit, so a TooLarge row opens, and it refuses the null device.
  enum class Want { Data, NotRegular, TooLarge, Missing };
  struct Case {
    std::string name;
    std::string path;
    uint64_t limit;
    Want want;
    std::string data = "";
    bool nullDevice = false;
  };
  // The ten-byte file marks the boundary: limit 10 passes and limit 9 fails. The empty file passes
  // even with limit 0. The /proc file reports a size of zero although it has content, so its limit
  // of 10 can only be enforced by counting the bytes read.
  const std::vector<Case> cases = {
      {"bytes as they are", path("data"), 100, Want::Data, std::string("a\0b\n", 4)},
      {"exactly the limit", path("ten"), 10, Want::Data, "0123456789"},
      {"a byte past the limit", path("ten"), 9, Want::TooLarge},
      {"empty file", path("empty"), 0, Want::Data},
      {"directory", path("sub"), 100, Want::NotRegular},
      {"missing", path("missing"), 100, Want::Missing},
#ifdef _WIN32
      {"null device", "NUL", 0, Want::Data, "", true},
      {"null device in lower case", "nul", 0, Want::Data, "", true},
#else
      {"null device", "/dev/null", 0, Want::Data, "", true},
      {"link to the null device", path("null-link"), 0, Want::Data, "", true},
      {"endless device", "/dev/zero", 100, Want::NotRegular},
      {"FIFO without a writer", path("fifo"), 100, Want::NotRegular},
      {"link to a file", path("link"), 10, Want::Data, "0123456789"},
#endif
#ifdef __linux__
      {"size known only by reading", "/proc/self/status", 10, Want::TooLarge},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An upload opens the same kinds, the null device being none of them, and reads what it
    // opened as any file, waiting for its data.
    auto opened = File::openRegular(c.path);
    if (c.want == Want::Missing) {
      EXPECT_TRUE(!opened && isNotExist(opened.error()));
    } else if (c.want == Want::NotRegular || c.nullDevice) {
      EXPECT_TRUE(!opened && opened.error().as<NotRegularFile>() != nullptr);
    } else {
      ASSERT_OK(opened);
#ifndef _WIN32
      // Opening without waiting needs O_NONBLOCK, but the flag must be cleared again before the
      // file is handed out, or later reads could return early. A failing fcntl returns -1, which
      // has the bit set, so that fails the check too.
      EXPECT_EQ(::fcntl((*opened)->fd(), F_GETFL) & O_NONBLOCK, 0);
#endif
      if (c.want == Want::Data) {
        // No row expects "?", so a failed read cannot pass for matching data.
        EXPECT_EQ(io::readAll(**opened).value_or("?"), c.data);
      }
    }
    auto got = readRegularFile(c.path, c.limit);
    if (c.want == Want::Data) {
      ASSERT_OK(got);
      EXPECT_EQ(*got, c.data);
      continue;
    }
    ASSERT_FALSE(got.has_value());
    // Each of the three checks compares both ways: the expected kind of error must be there and
    // the other two must not, so an error that matches two kinds fails as well.
    EXPECT_EQ(got.error().as<NotRegularFile>() != nullptr, c.want == Want::NotRegular) << got.error().message();
    EXPECT_EQ(got.error().as<FileTooLarge>() != nullptr, c.want == Want::TooLarge) << got.error().message();
    EXPECT_EQ(isNotExist(got.error()), c.want == Want::Missing) << got.error().message();
  }
}

#ifndef _WIN32  // modes and links; on Windows: WindowsNamesAreUTF8, WindowsBytesStayBytes
TEST_F(FsTest, WriteFileAtomicNewAndExisting) {
  ASSERT_TRUE(writeFileAtomic(path("new.json"), "{}\n", 0600).has_value());
  EXPECT_EQ(slurp(path("new.json")), "{}\n");
  EXPECT_EQ(modeOf(path("new.json")), 0600u);

  // The old content is longer than the new, so a write over it without truncation would leave a
  // tail. Its mode 0640 differs from the 0600 passed below, which shows which of the two wins.
  put("old.json", "a much longer old content", 0640);
  ASSERT_TRUE(writeFileAtomic(path("old.json"), "new", 0600).has_value());
  EXPECT_EQ(slurp(path("old.json")), "new");
  EXPECT_EQ(modeOf(path("old.json")), 0640u);
  EXPECT_EQ(entries(), (std::vector<std::string>{"new.json", "old.json"}));  // no temporaries left
}

TEST_F(FsTest, WriteFileAtomicKeepsSymbolicLinks) {
  ASSERT_TRUE(mkdirAll(path("real"), 0755).has_value());
  put("real/config.json", "old", 0644);
  ASSERT_EQ(::symlink("real/config.json", path("hop").c_str()), 0);  // relative to its directory
  // Together the links form a chain, link to hop to real/config.json, with one absolute and one
  // relative target. The write through "link" must leave both links in place and change only the
  // last file, whose mode 0644 stays.
  ASSERT_EQ(::symlink((dir_ + "/hop").c_str(), path("link").c_str()), 0);

  ASSERT_TRUE(writeFileAtomic(path("link"), "new", 0600).has_value());
  EXPECT_TRUE(stdfs::is_symlink(path("link")));
  EXPECT_TRUE(stdfs::is_symlink(path("hop")));
  EXPECT_EQ(slurp(path("real/config.json")), "new");
  EXPECT_EQ(modeOf(path("real/config.json")), 0644u);

  // A relative target is resolved from the link's directory as the kernel does, even when
  // that directory is reached through another link.
  ASSERT_TRUE(mkdirAll(path("real/deep"), 0755).has_value());
  ASSERT_EQ(::symlink("real/deep", path("alias").c_str()), 0);
  ASSERT_EQ(::symlink("../up.json", path("real/deep/up").c_str()), 0);
  // "alias" leads to real/deep, where "up" points to "../up.json". Resolved as the kernel does,
  // that is real/up.json; collapsing "alias/.." as text would give up.json in the top directory,
  // which the last check rules out.
  ASSERT_TRUE(writeFileAtomic(path("alias/up"), "up", 0600).has_value());
  EXPECT_EQ(slurp(path("real/up.json")), "up");
  EXPECT_FALSE(stdfs::exists(path("up.json")));

  // A dangling link gets its target created.
  ASSERT_EQ(::symlink("later.json", path("dangling").c_str()), 0);
  ASSERT_TRUE(writeFileAtomic(path("dangling"), "x", 0600).has_value());
  EXPECT_TRUE(stdfs::is_symlink(path("dangling")));
  EXPECT_EQ(slurp(path("later.json")), "x");
}

#endif

TEST_F(FsTest, WriteFileAtomicFailureLeavesNoTrace) {
  ASSERT_TRUE(mkdirAll(path("occupied"), 0755).has_value());
  put("occupied/keep", "k");
  // The failure comes at the rename, the last step, when the temporary file already exists beside
  // the target. The listing below therefore checks that it was cleaned up, and "keep" that the
  // directory was left alone.
  auto over = writeFileAtomic(path("occupied"), "data", 0600);  // cannot rename over a directory
  ASSERT_FALSE(over.has_value());
  EXPECT_NE(over.error().message().find("rename "), std::string::npos) << over.error().message();
  EXPECT_EQ(entries(), std::vector<std::string>{"occupied"});
  EXPECT_EQ(slurp(path("occupied/keep")), "k");

  // A missing parent directory is not created but reported as "does not exist".
  auto noDir = writeFileAtomic(path("missing/config.json"), "data", 0600);
  ASSERT_FALSE(noDir.has_value());
  EXPECT_TRUE(isNotExist(noDir.error()));
}

TEST_F(FsTest, MkdirAll) {
  ASSERT_TRUE(mkdirAll(path("keep"), 0755).has_value());
  // The mode applies to each directory this call creates, the intermediate ones too, and not just
  // to the last.
  ASSERT_TRUE(mkdirAll(path("keep/a/b/c"), 0700).has_value());
#ifndef _WIN32  // no modes on Windows
  EXPECT_EQ(modeOf(path("keep")), 0755u);  // existing directories keep theirs
  EXPECT_EQ(modeOf(path("keep/a")), 0700u);
  EXPECT_EQ(modeOf(path("keep/a/b/c")), 0700u);
#endif
  // Succeeds with a trailing separator and with nothing left to create.
  EXPECT_TRUE(mkdirAll(path("keep/a/b/c/"), 0700).has_value());

  put("file", "x");
  auto overFile = mkdirAll(path("file/sub"), 0700);
  ASSERT_FALSE(overFile.has_value());
  // The message names the element that blocks the way, not the whole path that was asked for.
  EXPECT_EQ(overFile.error().message(), "mkdir " + path("file") + ": Not a directory");
}

TEST_F(FsTest, RemoveAndRemoveAll) {
  put("f", "x");
  ASSERT_TRUE(mkdirAll(path("d/e"), 0700).has_value());
  put("d/e/g", "y");
  EXPECT_TRUE(remove(path("f")).has_value());
  auto gone = remove(path("f"));
  ASSERT_FALSE(gone.has_value());
  EXPECT_TRUE(isNotExist(gone.error()));
  EXPECT_FALSE(remove(path("d")).has_value());  // not empty
  EXPECT_TRUE(removeAll(path("d")).has_value());
  EXPECT_TRUE(removeAll(path("d")).has_value());  // already gone is fine
  EXPECT_TRUE(entries().empty());
}

#ifndef _WIN32  // "/" and modes; on Windows: WindowsDevicesAndTemporaries
TEST_F(FsTest, MakeTempDir) {
  testsupport::EnvGuard tmpdir("TMPDIR");
  // Points the temporary directories into the fixture's own directory, so TearDown removes them.
  setEnv("TMPDIR", dir_);
  auto a = makeTempDir("tarn-pull-diff-*");
  auto b = makeTempDir("tarn-pull-diff-*");
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(a->starts_with(dir_ + "/tarn-pull-diff-")) << *a;
  EXPECT_GT(a->size(), (dir_ + "/tarn-pull-diff-").size());
  EXPECT_EQ(modeOf(*a), 0700u);
  // The star may stand in the middle: the random part takes its place and the text after it stays
  // at the end.
  auto suffixed = makeTempDir("pre-*-post");
  ASSERT_TRUE(suffixed.has_value());
  EXPECT_TRUE(suffixed->ends_with("-post")) << *suffixed;
  // A pattern with a separator is refused.
  EXPECT_FALSE(makeTempDir("a/b-*").has_value());
}

TEST(Paths, BaseDirClean) {
  struct Case {
    std::string in, base, dir, clean;
  };
  // The last columns follow different rules. baseName takes the last element as written, even "."
  // or "..", while dirName cuts at the last separator and then cleans the rest. So "/../a/.."
  // gives base "..", directory "/../a" cleaned to "/a", and as a whole "/", since ".." at the root
  // stays there.
  const Case cases[] = {
      {"", "", ".", "."},
      {"/", "", "/", "/"},
      {"///", "", "/", "/"},
      {"a", "a", ".", "a"},
      {"a/b", "b", "a", "a/b"},
      {"a/b/", "b", "a/b", "a/b"},
      {"/x/y.txt", "y.txt", "/x", "/x/y.txt"},
      {"./a//b/../c/.", ".", "a/c", "a/c"},
      {"../../a", "a", "../..", "../../a"},
      {"/../a/..", "..", "/a", "/"},
      {"a/../..", "..", ".", ".."},
      {"dir\\file.txt", "dir\\file.txt", ".", "dir\\file.txt"},  // a name character here
  };
  for (const Case& c : cases) {
    EXPECT_EQ(baseName(c.in), c.base) << c.in;
    EXPECT_EQ(dirName(c.in), c.dir) << c.in;
    EXPECT_EQ(cleanPath(c.in), c.clean) << c.in;
  }
}

#endif

TEST_F(FsTest, FileReadsAndKnowsItsSize) {
  put("in", "hello world");
  auto file = File::open(path("in"));
  ASSERT_TRUE(file.has_value());
  EXPECT_TRUE((*file)->isRegular());
  EXPECT_EQ((*file)->remainingSize(), 11u);
  char buf[6];
  ASSERT_EQ((*file)->read(buf, 6).value(), 6u);
  // Six of the eleven bytes are consumed, so five remain: the size counts from the current read
  // position, and readAll goes on from there.
  EXPECT_EQ((*file)->remainingSize(), 5u);
  EXPECT_EQ(io::readAll(**file).value(), "world");

#ifndef _WIN32  // on Windows: WindowsDevicesAndTemporaries
  auto dev = File::open("/dev/null");
  ASSERT_TRUE(dev.has_value());
  EXPECT_FALSE((*dev)->isRegular());
  EXPECT_EQ((*dev)->remainingSize(), std::nullopt);
#endif

  auto missing = File::open(path("nope"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(isNotExist(missing.error()));
}

#ifndef _WIN32  // fcntl, umask, /dev/full, ptys; on Windows: WindowsBytesStayBytes, WindowsDevicesAndTemporaries
TEST(File, StdinStreamLeavesDescriptorOpen) {
  { auto in = File::stdinStream(); EXPECT_EQ(in->fd(), 0); }
  // F_GETFD fails with -1 on a closed descriptor, so any other value shows that destroying the
  // reader left descriptor 0 open.
  EXPECT_NE(::fcntl(0, F_GETFD), -1);
}

TEST_F(FsTest, OutFileCreateTruncatesAndStreamsBinary) {
  put("out.bin", "old content that is longer");
  auto out = OutFile::create(path("out.bin"));
  ASSERT_TRUE(out.has_value());
  // 196625 bytes, three blocks of 64 KiB and 17 more, so that the data does not end on a block
  // boundary.
  std::string big(3 * 64 * 1024 + 17, '\0');
  // Seven and 256 share no factor, so the values run through all 256 bytes, line ends and NUL
  // included, before they repeat.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  (*out)->stream() << "head\r\n";
  (*out)->stream().write(big.data(), static_cast<std::streamsize>(big.size()));
  (*out)->stream() << 'z';
  EXPECT_EQ((*out)->path(), path("out.bin"));
  ASSERT_TRUE((*out)->close().has_value());
  EXPECT_EQ(slurp(path("out.bin")), "head\r\n" + big + "z");

  // The umask can only be read by setting it, so it is changed for a moment and put back by the
  // next call. With a mask of 022 the expected mode is 0644.
  mode_t mask = ::umask(022);
  ::umask(mask);
  auto fresh = OutFile::create(path("fresh"));
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(modeOf(path("fresh")), 0666u & ~mask);
}

TEST_F(FsTest, OutFileCreateExclusive) {
  auto first = OutFile::createExclusive(path("att"), 0600);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(modeOf(path("att")), 0600u);
  // The first OutFile is still alive here; without keep() its file is only provisional, yet the
  // name already counts as taken.
  auto again = OutFile::createExclusive(path("att"), 0600);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "open " + path("att") + ": File exists");
}

// /dev/full opens normally and fails each write with ENOSPC, so the error can only come to light
// after create has succeeded, at the latest in close.
TEST(OutFile, CloseReportsWriteErrors) {
  auto full = OutFile::create("/dev/full");
  ASSERT_TRUE(full.has_value());
  (*full)->stream() << "data";
  auto closed = (*full)->close();
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().message(), "write /dev/full: No space left on device");
}

// A write past the file's buffer fails at once, and says why; a small one when flushed.
TEST(WriteAll, FileNamesItsPathAndTheSystemsReason) {
  for (size_t size : {size_t{200000}, size_t{10}}) {
    SCOPED_TRACE(size);
    auto full = OutFile::create("/dev/full");
    ASSERT_TRUE(full.has_value());
    auto wrote = writeAll((*full)->stream(), std::string(size, 'x'));
    // The flush runs only after a successful write, so that it does not replace the error of the
    // large write.
    if (wrote) wrote = flushAll((*full)->stream());
    ASSERT_FALSE(wrote.has_value());
    EXPECT_EQ(wrote.error().message(), "write /dev/full: No space left on device");
    ASSERT_NE(wrote.error().as<OSError>(), nullptr);
    EXPECT_EQ(wrote.error().as<OSError>()->code, ENOSPC);
  }
}

#endif

TEST(OutFile, WrapLeavesTheStreamOpen) {
  std::ostringstream sink;
  {
    // The inner block destroys the wrapper before the sink is used again, so both close and the
    // destructor must leave the stream usable.
    auto out = OutFile::wrap(sink);
    out->stream() << "bytes";
    EXPECT_TRUE(out->close().has_value());
  }
  sink << " more";
  EXPECT_EQ(sink.str(), "bytes more");

  // A stream without a buffer is in a failed state from the start, so whatever is written to it
  // fails.
  std::ostream broken(nullptr);
  auto bad = OutFile::wrap(broken);
  bad->stream() << "x";
  EXPECT_FALSE(bad->close().has_value());
}

// A stream with no file behind it is the command's standard output; it knows no reason.
TEST(WriteAll, OtherStreamsAreStandardOutput) {
  std::ostringstream fine;
  EXPECT_TRUE(writeAll(fine, "abc").has_value());
  EXPECT_TRUE(flushAll(fine).has_value());
  EXPECT_EQ(fine.str(), "abc");

  std::ostream broken(nullptr);
  // The OSError payload must be absent, not just zero: with no system call behind the failure
  // there is no errno to report.
  for (auto wrote : {writeAll(broken, "abc"), flushAll(broken)}) {
    ASSERT_FALSE(wrote.has_value());
    EXPECT_EQ(wrote.error().message(), "write standard output: output stream failed");
    EXPECT_EQ(wrote.error().as<OSError>(), nullptr);
  }
}

#ifndef _WIN32  // ptys
TEST_F(FsTest, IsTerminal) {
  std::ostringstream text;
  EXPECT_FALSE(isTerminal(text));
  auto file = OutFile::create(path("plain"));
  ASSERT_TRUE(file.has_value());
  EXPECT_FALSE(isTerminal((*file)->stream()));

  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  // The other side can be opened only after grantpt and unlockpt, and ptsname gives its path.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  auto tty = OutFile::create(::ptsname(master));
  ASSERT_TRUE(tty.has_value());
  // The same OutFile::create that gave false for the plain file must give true here, so the answer
  // comes from what was opened and not from the kind of stream.
  EXPECT_TRUE(isTerminal((*tty)->stream()));
  (void)(*tty)->close();
  ::close(master);
}

#endif

TEST(Env, UnsetIsNotEmpty) {
  testsupport::EnvGuard var("TARN_FS_TEST_VAR");
  setEnv("TARN_FS_TEST_VAR", std::nullopt);
  EXPECT_EQ(lookupEnv("TARN_FS_TEST_VAR"), std::nullopt);
  setEnv("TARN_FS_TEST_VAR", "");
  // Compares as a set optional holding an empty string, which differs from std::nullopt above.
  EXPECT_EQ(lookupEnv("TARN_FS_TEST_VAR"), "");
}

}  // namespace
}  // namespace platform::fs
