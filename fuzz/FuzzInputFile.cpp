/*
 * Turns fuzz input bytes into files that path-based readers can open: an anonymous in-memory file
 * named through /proc/self/fd, or a per-process file beside the executable that is removed on
 * destruction. Any failure to create or fully write the file aborts the run.
 */
#include "FuzzInputFile.h"

#include "PathUtils.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

void writeAll(int descriptor, const uint8_t* data, size_t size) {
  // write may accept fewer bytes than asked, so the loop advances past each partial write. A zero
  // or negative count aborts instead of looping.
  while (size > 0) {
    const ssize_t written = write(descriptor, data, size);
    if (written <= 0) {
      std::perror("writing the fuzz input");
      std::abort();
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

}  // namespace

MemoryInputFile::MemoryInputFile(const uint8_t* data, size_t size) : mDescriptor(memfd_create("fuzz-input", 0)) {
  if (mDescriptor < 0) {
    std::perror("memfd_create");
    std::abort();
  }
  writeAll(mDescriptor, data, size);
  // The path names the open descriptor, so it stays usable only until the destructor closes it.
  mPath = "/proc/self/fd/" + std::to_string(mDescriptor);
}

MemoryInputFile::~MemoryInputFile() { close(mDescriptor); }

FileBesideExecutable::FileBesideExecutable(const std::string& suffix, const uint8_t* data, size_t size)
    : mRelativePath("fuzz-input-" + std::to_string(getpid()) + suffix),
      mFullPath((tovGetExecutableDirectory() / mRelativePath).string()) {
  std::ofstream file(mFullPath, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!file) {
    std::perror("writing the fuzz input beside the executable");
    std::abort();
  }
}

FileBesideExecutable::~FileBesideExecutable() { std::remove(mFullPath.c_str()); }
