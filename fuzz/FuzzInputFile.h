// Fuzz inputs handed to code that reads files by path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The input bytes as an anonymous in-memory file, named by a /proc/self/fd path that any
// reader can open; closed again when this goes.
class MemoryInputFile {
 public:
  MemoryInputFile(const uint8_t* data, size_t size);
  ~MemoryInputFile();
  MemoryInputFile(const MemoryInputFile&) = delete;
  MemoryInputFile& operator=(const MemoryInputFile&) = delete;

  const std::string& path() const { return mPath; }

 private:
  int mDescriptor;
  std::string mPath;
};

// The input bytes as a file beside the fuzzer executable, for readers that find their files
// by the upward asset search. The name is unique to this process; the file is removed when
// this goes. relativePath() is what the asset search is given.
class FileBesideExecutable {
 public:
  FileBesideExecutable(const std::string& suffix, const uint8_t* data, size_t size);
  ~FileBesideExecutable();
  FileBesideExecutable(const FileBesideExecutable&) = delete;
  FileBesideExecutable& operator=(const FileBesideExecutable&) = delete;

  const std::string& relativePath() const { return mRelativePath; }

 private:
  std::string mRelativePath;
  std::string mFullPath;
};
