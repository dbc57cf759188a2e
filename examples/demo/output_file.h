// Where the demo writes its results, so that no failure loses or truncates
// data: a file is written under a temporary name beside the file it
// replaces, held under an exclusive lock (flock) while it is written, and
// only renamed over it once every byte is written, flushed and synced, with
// the mode of the file it replaces (never a wider one); an earlier file of
// that name stays as it was until then, and the temporary file is removed on
// every failure and on SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ. A
// temporary file of the demo's naming whose writer is gone (its process has
// ended and its lock is free) is removed when the same output is written
// again. An output that is a symbolic link has its target replaced. Standard
// output is checked the same way, its final flush included.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // removes an uncommitted temporary file

  // Creates the temporary file beside the file that path names; false with
  // the reason.
  bool Open(const std::string& path, std::string& error);
  // Standard output instead of a file; false when it is closed.
  bool OpenStandardOutput(std::string& error);

  // Buffered; after the first failure writes nothing more.
  void Write(std::string_view text);
  bool Failed() const { return errorNumber_ != 0; }

  // Flushes and checks everything; a file is synced, closed and given its
  // final mode, still under its temporary name. False with the reason
  // (naming the file) otherwise.
  bool Finish(std::string& error);
  // Renames a finished file over its final name.
  bool Publish(std::string& error);
  // Finish, then Publish.
  bool Commit(std::string& error);

 private:
  void Discard();
  std::string WriteError() const;

  std::FILE* file_ = nullptr;
  bool standardOutput_ = false;
  std::string path_;           // as the user named it, for messages
  std::string target_;         // the file replaced: path_, or the target of the link path_
  std::string temporaryPath_;
  int errorNumber_ = 0;
};

// Writes a whole text through an OutputFile; false with the reason.
bool WriteTextFile(const std::string& path, std::string_view text, std::string& error);

// A file the program is to write, with the option that named it.
struct NamedOutput {
  std::string option;  // "--output"
  std::string path;
};

// The refusal of outputs that would destroy data, or "": an output that is
// the input under any name (links included), two outputs that are the same
// file, an output that exists but is not a regular file, a symbolic link to
// nothing, and any output under /dev or /proc (by its name or a link's).
std::string CheckOutputs(const std::string& input, const std::vector<NamedOutput>& outputs);

// The refusal of an output that is read-only (for root: has no write
// permission at all), unless `overwrite`; or "".
std::string CheckReplaceable(const std::vector<NamedOutput>& outputs, bool overwrite);

// Called first thing: reserves the descriptor of a closed standard output,
// so that no file opened later takes its place, and remembers that it was
// closed; and removes the temporary files on the signals named above.
void GuardStandardOutput();
bool StandardOutputWasClosed();

}  // namespace demo
