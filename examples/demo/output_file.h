// Where the demo writes its results, so that no failure loses or truncates
// data: a file is written under a temporary name in its own folder and only
// renamed over the final name once every byte is written, flushed and synced;
// an earlier file of that name stays as it was until then, and the temporary
// file is removed on every failure. Standard output is checked the same way,
// its final flush included.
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

  // Creates the temporary file next to path; false with the reason.
  bool Open(const std::string& path, std::string& error);
  // Standard output instead of a file; false when it is closed.
  bool OpenStandardOutput(std::string& error);

  // Buffered; after the first failure writes nothing more.
  void Write(std::string_view text);
  bool Failed() const { return errorNumber_ != 0; }

  // Flushes and checks everything; a file is synced and renamed over its
  // final name. False with the reason (naming the file) otherwise.
  bool Commit(std::string& error);

 private:
  void Discard();
  std::string WriteError() const;

  std::FILE* file_ = nullptr;
  bool standardOutput_ = false;
  std::string path_;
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
// file, and an output that exists but is not a regular file.
std::string CheckOutputs(const std::string& input, const std::vector<NamedOutput>& outputs);

// Called first thing: reserves the descriptor of a closed standard output,
// so that no file opened later takes its place, and remembers that it was
// closed.
void GuardStandardOutput();
bool StandardOutputWasClosed();

}  // namespace demo
