// A mount that this process and the processes it starts see alone: it is made in a mount
// namespace that the process makes its own first (once), so nothing outside sees it, and it goes
// with the process however the process ends. Needs the right to mount (root); problem() says why
// not otherwise.
#pragma once

#include <string>

class PrivateMount {
 public:
  // A tmpfs with the mount options (as "size=64k") over the directory.
  static PrivateMount fileSystem(const std::string& directory, const std::string& options);
  // The file or directory source, seen also at target (which must exist, of the same kind).
  static PrivateMount bind(const std::string& source, const std::string& target);

  ~PrivateMount();
  PrivateMount(PrivateMount&& other) noexcept;
  PrivateMount& operator=(PrivateMount&&) = delete;
  PrivateMount(const PrivateMount&) = delete;
  PrivateMount& operator=(const PrivateMount&) = delete;

  // Empty when the mount stands, else the system's reason it could not be made.
  const std::string& problem() const { return problem_; }

 private:
  PrivateMount(const char* source, const std::string& target, const char* type, unsigned long flags,
               const char* options);

  std::string target_;
  bool mounted_ = false;
  std::string problem_;
};
