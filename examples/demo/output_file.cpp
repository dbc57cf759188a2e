/*
 * Puts each result under a temporary name first and renames it over its target once complete, and
 * refuses unsuitable outputs beforehand. A file goes through Open, Write, Finish and Publish in
 * that order; the first failure stays in errorNumber_, which turns later writes into no-ops and
 * makes Finish report it and discard the temporary file. Outside Windows the temporary path is
 * also kept in a slot table shared with the signal handler, which unlinks it when the process is
 * interrupted. What a killed process still leaves behind is cleared by the next Open of the same
 * target.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "printable.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <dirent.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#endif

namespace demo {

namespace fs = std::filesystem;

namespace {

// Set by GuardStandardOutput: once descriptor 1 is reserved, writes to it succeed, so only this
// flag still tells that it was closed.
bool standardOutputClosed = false;

std::string Reason(int errorNumber) { return std::strerror(errorNumber); }

std::string Quoted(const std::string& path) {
  std::string quoted(1, '\'');
  quoted += Printable(path);
  quoted += '\'';
  return quoted;
}

int ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<int>(::getpid());
#endif
}

int SyncToDisk(std::FILE* file) {
#ifdef _WIN32
  return _commit(_fileno(file));
#else
  return ::fsync(fileno(file));
#endif
}

// ".name.tmp<pid>-<n>-<attempt>" in the folder of path.
const char kTemporaryMark[] = ".tmp";

// For "out/a.csv" in process 812 the first call gives "out/.a.csv.tmp812-0-0", a retry
// "out/.a.csv.tmp812-1-1". The counter grows on every call, so names within one process differ.
std::string TemporaryName(const fs::path& path, int attempt) {
  static std::atomic<int> counter{0};
  std::string name(1, '.');
  name += path.filename().string();
  name += kTemporaryMark;
  name += std::to_string(ProcessId());
  name += '-';
  name += std::to_string(counter++);
  name += '-';
  name += std::to_string(attempt);
  return (path.parent_path() / name).string();
}

// The temporary files being written, for the signal handler: fixed slots,
// so that the handler reads them without allocating.
#ifndef _WIN32
constexpr int kTemporarySlots = 4;
char temporarySlots[kTemporarySlots][PATH_MAX];
volatile std::sig_atomic_t slotUsed[kTemporarySlots];
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

// Runs f with the cleanup signals blocked, so that the handler never sees a
// slot half written.
template <typename F>
void WithSignalsBlocked(F f) {
  // A signal arriving during f stays pending until the old mask is restored. Restoring the saved
  // mask, not unblocking, keeps signals blocked that the caller had blocked.
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  for (int signal : kCleanupSignals) sigaddset(&blocked, signal);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  f();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// A path too long for a slot, or a fifth file at one time, is not recorded: Discard still removes
// it, but the signal handler does not know it.
void Remember(const std::string& temporary) {
  if (temporary.size() >= PATH_MAX) return;
  WithSignalsBlocked([&] {
    for (int i = 0; i < kTemporarySlots; ++i) {
      if (slotUsed[i]) continue;
      std::memcpy(temporarySlots[i], temporary.c_str(), temporary.size() + 1);
      slotUsed[i] = 1;
      return;
    }
  });
}

// Called only after the file is removed or renamed. A signal in between makes the handler's unlink
// fail on a missing name, whereas forgetting first could leave the file behind.
void Forget(const std::string& temporary) {
  WithSignalsBlocked([&] {
    for (int i = 0; i < kTemporarySlots; ++i) {
      if (slotUsed[i] && temporary == temporarySlots[i]) slotUsed[i] = 0;
    }
  });
}

// Uses write because stdio may not be called from a signal handler.
void WriteToStandardError(const char* text) {
  const ssize_t ignored = ::write(2, text, std::strlen(text));
  (void)ignored;
}

// Removes the temporary files, says so on an interruption, and ends the
// process by the signal as it would have ended without the handler.
extern "C" void RemoveTemporariesAndExit(int signal) {
  bool removed = false;
  for (int i = 0; i < kTemporarySlots; ++i) {
    if (slotUsed[i]) removed |= ::unlink(temporarySlots[i]) == 0;
  }
  if (signal == SIGINT || signal == SIGTERM || signal == SIGHUP) {
    WriteToStandardError(signal == SIGINT    ? "orvanta-demo: interrupted by SIGINT"
                         : signal == SIGTERM ? "orvanta-demo: interrupted by SIGTERM"
                                             : "orvanta-demo: interrupted by SIGHUP");
    WriteToStandardError(removed ? "; its temporary files removed\n" : "\n");
  }
  // The signal is blocked while its handler runs, so the raised one takes effect on return, and
  // the parent sees a death by that signal.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// A signal ignored when the demo started (a background job's SIGINT, a
// test's SIGXFSZ) stays ignored.
void InstallSignalCleanup() {
  for (int signal : kCleanupSignals) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = RemoveTemporariesAndExit;
    sigemptyset(&action.sa_mask);
    // Blocks the other cleanup signals during the handler, so that a second one cannot cut the
    // cleanup short.
    for (int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, nullptr);
  }
}

// Whether the temporary file at path was left by a writer that is gone:
// the process in its name has ended and nothing holds its lock.
bool RemoveIfStale(const std::string& path, long pid) {
  // Signal 0 only probes. Any error but ESRCH, such as EPERM for another user's process, means the
  // writer may be alive. Zero and negative numbers would address process groups.
  if (pid <= 0 || pid == ProcessId() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return false;
  // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO of that name from blocking the
  // open.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status {};
  const bool stale = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                     ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
  if (stale) ::unlink(path.c_str());
  ::close(descriptor);
  return stale;
}

// Removes the stale temporary files of target, ".name.tmp<pid>-<n>-<a>".
void RemoveStaleTemporaries(const fs::path& target) {
  std::string prefix(1, '.');
  prefix += target.filename().string();
  prefix += kTemporaryMark;
  // A bare file name has an empty parent path, which opendir would not accept.
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // For target "a.csv", ".a.csv.tmp812-0-0" yields 812. Names without digits and a '-' after the
    // mark are not of this form and stay.
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    if (end == name.c_str() + prefix.size() || *end != '-') continue;
    RemoveIfStale((folder / name).string(), pid);
  }
  ::closedir(directory);
}

mode_t CurrentUmask() {
  // The umask can only be read by setting it, so it is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Whether this process may not write the file: its mode denies it, or for
// root, whom no mode stops, the file has no write permission at all.
bool IsReadOnly(const std::string& path, const struct stat& status) {
  if (::geteuid() == 0) return (status.st_mode & 0222) == 0;
  // AT_EACCESS tests the effective user, as opening the file would. Only EACCES counts, so a
  // missing file is not called read-only.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}
#endif

// The file that writing path replaces: path, or the end of the chain of
// symbolic links that path starts; every name on the way in `names`.
std::string FollowLinks(const std::string& path, std::vector<std::string>* names = nullptr) {
  fs::path current = path;
  // The bound ends a cycle of links, which would otherwise loop forever.
  for (int hop = 0; hop < 40; ++hop) {
    if (names != nullptr) names->push_back(current.string());
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(current, ec))) break;
    const fs::path link = fs::read_symlink(current, ec);
    if (ec) break;
    // A relative link counts from its own folder: "out/a.csv" linking to "b.csv" leads to
    // "out/b.csv".
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  return current.string();
}

// "/dev" or "/proc" when the absolute path lies under it; else "".
std::string TopSystemFolder(const fs::path& absolute) {
  // The first element of an absolute path is its root, so the second is the top folder: "dev" for
  // "/dev/null".
  auto it = absolute.begin();
  if (it == absolute.end() || ++it == absolute.end()) return "";
  const std::string top = it->string();
  return top == "dev" || top == "proc" ? "/" + top : "";
}

// The path made absolute, its existing part with every link resolved: a
// folder link (mydev -> /dev) included.
fs::path Resolved(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return fs::path(path).lexically_normal();
  // weakly_canonical accepts a path whose last parts do not exist yet, as with a new output.
  const fs::path resolved = fs::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal() : resolved.lexically_normal();
}

// "/dev" or "/proc" when path lies under it, by its name or through a
// linked folder; else "".
std::string SystemFolder(const std::string& path) {
  std::error_code ec;
  // The name is tested before resolving because a link such as "/dev/stdout" can resolve to a file
  // elsewhere.
  const std::string named = TopSystemFolder(fs::absolute(path, ec).lexically_normal());
  return !named.empty() ? named : TopSystemFolder(Resolved(path));
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

// May run repeatedly, and does nothing after a successful Publish, which leaves no path or stream.
// The file is closed before removal because Windows does not remove an open one.
void OutputFile::Discard() {
  if (standardOutput_) return;
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporaryPath_.empty()) {
    std::remove(temporaryPath_.c_str());
#ifndef _WIN32
    Forget(temporaryPath_);
#endif
  }
  temporaryPath_.clear();
}

bool OutputFile::Open(const std::string& path, std::string& error) {
  path_ = path;
  // The temporary file goes beside the link's target, so the rename stays within one folder and
  // leaves the link itself in place.
  target_ = FollowLinks(path);
  const fs::path target(target_);
#ifndef _WIN32
  RemoveStaleTemporaries(target);
#endif
  int descriptor = -1;
  for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
    temporaryPath_ = TemporaryName(target, attempt);
#ifdef _WIN32
    descriptor = _open(temporaryPath_.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    // Private until it is complete; it gets its final mode in Finish.
    descriptor = ::open(temporaryPath_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
#endif
    // Only a name already taken is worth another attempt; a missing folder or denied permission
    // would fail again.
    if (descriptor < 0 && errno != EEXIST) break;
  }
  if (descriptor < 0) {
    // Saved before later calls can change errno. The path is cleared because no file of ours was
    // created there, and Discard must not remove someone else's.
    const int reason = errno;
    temporaryPath_.clear();
    error = "cannot write " + Quoted(path) + ": creating a temporary file in its folder failed: " + Reason(reason);
    return false;
  }
#ifdef _WIN32
  file_ = _fdopen(descriptor, "wb");
#else
  Remember(temporaryPath_);
  ::flock(descriptor, LOCK_EX | LOCK_NB);  // held until closed: the writer is alive
  file_ = ::fdopen(descriptor, "wb");
#endif
  if (file_ == nullptr) {
    const int reason = errno;
#ifdef _WIN32
    _close(descriptor);
#else
    ::close(descriptor);
#endif
    Discard();
    error = "cannot write " + Quoted(path) + ": " + Reason(reason);
    return false;
  }
  return true;
}

bool OutputFile::OpenStandardOutput(std::string& error) {
  // Makes Finish skip sync, mode and close, Publish skip the rename, and Discard leave stdout
  // open.
  standardOutput_ = true;
  path_ = "standard output";
  file_ = stdout;
  if (standardOutputClosed) {
    errorNumber_ = EBADF;
    error = WriteError();
    return false;
  }
  return true;
}

std::string OutputFile::WriteError() const {
  const std::string what = standardOutput_ ? "standard output" : Quoted(path_);
  return "writing " + what + " failed: " + Reason(errorNumber_);
}

void OutputFile::Write(std::string_view text) {
  if (errorNumber_ != 0 || file_ == nullptr || text.empty()) return;
  // fwrite need not set errno, so it is cleared first and EIO stands in when no reason is given.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) errorNumber_ = errno != 0 ? errno : EIO;
}

bool OutputFile::Finish(std::string& error) {
  if (file_ == nullptr && errorNumber_ == 0) errorNumber_ = EBADF;
  if (errorNumber_ == 0) {
    errno = 0;
    // Must precede the sync, which covers only bytes already handed to the system.
    if (std::fflush(file_) != 0 || std::ferror(file_)) errorNumber_ = errno != 0 ? errno : EIO;
  }
  // EINVAL means the file does not support syncing, which is not counted as a failed write.
  if (errorNumber_ == 0 && !standardOutput_ && SyncToDisk(file_) != 0 && errno != EINVAL) errorNumber_ = errno;
#ifndef _WIN32
  if (errorNumber_ == 0 && !standardOutput_) {
    // The mode of the file replaced, never a wider one; a new file's from
    // the umask.
    struct stat status {};
    // A file with mode 0640 keeps 0640; a new one under umask 022 gets 0666 & ~022 = 0644.
    const mode_t mode = ::stat(target_.c_str(), &status) == 0 ? (status.st_mode & 0777) : (0666 & ~CurrentUmask());
    if (::fchmod(fileno(file_), mode) != 0) errorNumber_ = errno;
  }
#endif
  if (errorNumber_ == 0 && !standardOutput_) {
    errno = 0;
    // Closing can still report a write error. The stream is gone either way, so file_ is cleared
    // before the result is examined.
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) errorNumber_ = errno != 0 ? errno : EIO;
  }
  if (errorNumber_ != 0) {
    error = WriteError();
    Discard();
    return false;
  }
  return true;
}

// Needs a successful Finish. On POSIX the rename is atomic: readers see the old file or the whole
// new one.
bool OutputFile::Publish(std::string& error) {
  if (standardOutput_) return true;
  std::error_code renamed;
  fs::rename(temporaryPath_, target_, renamed);
  if (renamed) {
    error = "cannot write " + Quoted(path_) + ": renaming the complete temporary file failed: " + renamed.message();
    Discard();
    return false;
  }
#ifndef _WIN32
  Forget(temporaryPath_);
#endif
  temporaryPath_.clear();
  return true;
}

bool OutputFile::Commit(std::string& error) { return Finish(error) && Publish(error); }

bool WriteTextFile(const std::string& path, std::string_view text, std::string& error) {
  OutputFile file;
  if (!file.Open(path, error)) return false;
  file.Write(text);
  return file.Commit(error);
}

std::string CheckOutputs(const std::string& input, const std::vector<NamedOutput>& outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const NamedOutput& output = outputs[i];
    const std::string named = output.option + " " + Quoted(output.path);
    std::vector<std::string> names;
    const std::string target = FollowLinks(output.path, &names);
    // Checks every link on the way, not just the final target.
    for (const std::string& name : names) {
      const std::string folder = SystemFolder(name);
      if (!folder.empty()) {
        return named + " is under " + folder + "; the demo writes no device or system files there";
      }
    }
    std::error_code ec;
    const fs::file_status linkStatus = fs::symlink_status(output.path, ec);
    const fs::file_status status = fs::status(target, ec);
    if (fs::is_symlink(linkStatus) && !fs::exists(status)) {
      return named + " is a symbolic link to " + Quoted(target) + ", which does not exist; not written";
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
      return named + " is not a regular file; the demo writes only regular files";
    }
    // Compares file identity, so hard links and other spellings match. A file that does not exist
    // sets ec and counts as different.
    if (!input.empty() && fs::equivalent(input, output.path, ec) && !ec) {
      return named + " is the input recording " + Quoted(input) + ": writing it would destroy the recording";
    }
    for (std::size_t j = 0; j < i; ++j) {
      const NamedOutput& other = outputs[j];
      // Equivalence needs existing files; resolved paths also catch two new outputs such as
      // "a.csv" and "./a.csv".
      const bool same = (fs::equivalent(other.path, output.path, ec) && !ec) ||
                        Resolved(FollowLinks(other.path)) == Resolved(target);
      if (same) return other.option + " and " + output.option + " name the same file " + Quoted(output.path);
    }
  }
  return "";
}

// A rename needs write permission on the folder, not on the file replaced, so without this check a
// read-only file would be replaced. On Windows nothing is refused here.
std::string CheckReplaceable(const std::vector<NamedOutput>& outputs, bool overwrite) {
#ifndef _WIN32
  if (overwrite) return "";
  for (const NamedOutput& output : outputs) {
    const std::string target = FollowLinks(output.path);
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode) && IsReadOnly(target, status)) {
      return output.option + " " + Quoted(output.path) + " is read-only; not replaced (give --overwrite to replace it)";
    }
  }
#else
  (void)outputs;
  (void)overwrite;
#endif
  return "";
}

void GuardStandardOutput() {
#ifndef _WIN32
  if (::fcntl(1, F_GETFD) == -1 && errno == EBADF) {
    standardOutputClosed = true;
    // open takes the lowest free descriptor, which is 1 when 0 is in use.
    const int reserved = ::open("/dev/null", O_WRONLY);
    if (reserved >= 0 && reserved != 1) ::close(reserved);
  }
  InstallSignalCleanup();
#endif
}

bool StandardOutputWasClosed() { return standardOutputClosed; }

}  // namespace demo
