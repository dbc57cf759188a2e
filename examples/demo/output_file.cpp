/*
 * Sends text to a file or to standard output and folds failures into one stored error number. An
 * OutputFile is opened, takes Write calls and ends with Commit; the first failure stays in
 * errorNumber_, turns later writes into no-ops and is what Commit reports. Without a successful
 * Commit, the destructor cleans up through Discard. GuardStandardOutput has to run before other
 * files are opened, since OpenStandardOutput relies on the flag it sets.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace demo {

namespace fs = std::filesystem;

namespace {

// Has to be remembered: once /dev/null sits on descriptor 1, writes there succeed and no longer
// reveal the closed stream.
bool standardOutputClosed = false;

std::string Reason(int errorNumber) { return std::strerror(errorNumber); }

// O_EXCL makes creation fail with EEXIST when the name is taken, so an existing file is never
// opened or truncated; Open relies on that errno to try another name.
int OpenExclusive(const std::string& path) {
#ifdef _WIN32
  return _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  return ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
#endif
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

// ".name.tmp<pid>-<n>" in the folder of path.
std::string TemporaryName(const fs::path& path, int attempt) {
  // Shared by the whole process, so two files bound for the same path get different names. With
  // process 42, "out/a.csv" first yields "out/.a.csv.tmp42-0-0" and, after a clash,
  // "out/.a.csv.tmp42-1-1".
  static std::atomic<int> counter{0};
  std::string name(1, '.');
  name += path.filename().string();
  name += ".tmp";
  name += std::to_string(ProcessId());
  name += '-';
  name += std::to_string(counter++);
  name += '-';
  name += std::to_string(attempt);
  return (path.parent_path() / name).string();
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  // stdout belongs to the process and has no temporary file, so it must be neither closed nor
  // removed here.
  if (standardOutput_) return;
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporaryPath_.empty()) std::remove(temporaryPath_.c_str());
  temporaryPath_.clear();
}

bool OutputFile::Open(const std::string& path, std::string& error) {
  path_ = path;
  const fs::path target(path);
  int descriptor = -1;
  for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
    temporaryPath_ = TemporaryName(target, attempt);
    descriptor = OpenExclusive(temporaryPath_);
    // Only a name clash is worth another attempt; a missing folder or denied permission would fail
    // the same way each time.
    if (descriptor < 0 && errno != EEXIST) break;
  }
  if (descriptor < 0) {
    const int reason = errno;
    // Forgets the name, so that Discard cannot remove a file this object did not create.
    temporaryPath_.clear();
    error = "cannot write '" + path + "': creating a temporary file in its folder failed: " + Reason(reason);
    return false;
  }
#ifdef _WIN32
  file_ = _fdopen(descriptor, "wb");
#else
  file_ = ::fdopen(descriptor, "wb");
#endif
  if (file_ == nullptr) {
    // Saved first because closing and removing may overwrite errno. No FILE owns the descriptor
    // yet, so it is closed by hand.
    const int reason = errno;
#ifdef _WIN32
    _close(descriptor);
#else
    ::close(descriptor);
#endif
    Discard();
    error = "cannot write '" + path + "': " + Reason(reason);
    return false;
  }
  return true;
}

bool OutputFile::OpenStandardOutput(std::string& error) {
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
  const std::string what = standardOutput_ ? "standard output" : "'" + path_ + "'";
  return "writing " + what + " failed: " + Reason(errorNumber_);
}

void OutputFile::Write(std::string_view text) {
  if (errorNumber_ != 0 || file_ == nullptr || text.empty()) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) errorNumber_ = errno != 0 ? errno : EIO;
}

bool OutputFile::Commit(std::string& error) {
  // Covers a Commit without an open file, including a second Commit after a successful one.
  if (file_ == nullptr && errorNumber_ == 0) errorNumber_ = EBADF;
  if (errorNumber_ == 0) {
    errno = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_)) errorNumber_ = errno != 0 ? errno : EIO;
  }
  // The flush above only hands the bytes to the system; syncing before the rename keeps a crash
  // from leaving the final name on incomplete data. EINVAL is tolerated, as fsync reports it for
  // files that do not support syncing.
  if (errorNumber_ == 0 && !standardOutput_ && SyncToDisk(file_) != 0 && errno != EINVAL) errorNumber_ = errno;
  if (errorNumber_ == 0 && !standardOutput_) {
    errno = 0;
    const int closed = std::fclose(file_);
    // Cleared even when closing failed, since a FILE must not be closed twice and Discard would do
    // so.
    file_ = nullptr;
    if (closed != 0) errorNumber_ = errno != 0 ? errno : EIO;
  }
  if (errorNumber_ != 0) {
    error = WriteError();
    Discard();
    return false;
  }
  if (standardOutput_) return true;
  std::error_code renamed;
  fs::rename(temporaryPath_, path_, renamed);
  if (renamed) {
    error = "cannot write '" + path_ + "': renaming the complete temporary file failed: " + renamed.message();
    Discard();
    return false;
  }
  temporaryPath_.clear();
  return true;
}

bool WriteTextFile(const std::string& path, std::string_view text, std::string& error) {
  OutputFile file;
  if (!file.Open(path, error)) return false;
  file.Write(text);
  return file.Commit(error);
}

std::string CheckOutputs(const std::string& input, const std::vector<NamedOutput>& outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const NamedOutput& output = outputs[i];
    std::error_code ec;
    const fs::file_status status = fs::status(output.path, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
      return output.option + " '" + output.path + "' is not a regular file; the demo writes only regular files";
    }
    if (!input.empty() && fs::equivalent(input, output.path, ec) && !ec) {
      return output.option + " '" + output.path + "' is the input recording '" + input +
             "': writing it would destroy the recording";
    }
    for (std::size_t j = 0; j < i; ++j) {
      const NamedOutput& other = outputs[j];
      // The first test recognises existing files, hard links included, but fails for files not yet
      // created. The second compares resolved paths, so "out/a.csv" and "out/../out/a.csv" match
      // when only the folder exists.
      const bool same = (fs::equivalent(other.path, output.path, ec) && !ec) ||
                        fs::weakly_canonical(other.path, ec) == fs::weakly_canonical(output.path, ec);
      if (same) return other.option + " and " + output.option + " name the same file '" + output.path + "'";
    }
  }
  return "";
}

void GuardStandardOutput() {
#ifndef _WIN32
  if (::fcntl(1, F_GETFD) == -1 && errno == EBADF) {
    standardOutputClosed = true;
    const int reserved = ::open("/dev/null", O_WRONLY);
    if (reserved >= 0 && reserved != 1) ::close(reserved);
  }
#endif
}

bool StandardOutputWasClosed() { return standardOutputClosed; }

}  // namespace demo
