/*
 * Makes tmpfs mounts and bind mounts that only this process and its children can see. The first
 * mount moves the process into a mount namespace of its own with private propagation, and later
 * mounts reuse it. Each object owns one mount. It records the strerror text in problem_ when the
 * mount fails, and detaches the mount when destroyed. Moving an object hands over the duty to
 * unmount.
 */
#include "PrivateMount.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Moves the process into a mount namespace of its own whose mounts do not propagate back;
// false, with errno set, when that is not allowed.
bool enterPrivateMountNamespace() {
  // This is set only after a success, so a failed attempt is tried again on the next call.
  static bool entered = false;
  if (!entered) {
    entered = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }
  return entered;
}

}  // namespace

PrivateMount PrivateMount::fileSystem(const std::string& directory, const std::string& options) {
  // tmpfs has no backing device, so its source is just a name.
  return PrivateMount("tmpfs", directory, "tmpfs", 0, options.c_str());
}

PrivateMount PrivateMount::bind(const std::string& source, const std::string& target) {
  // A bind mount takes no file-system type or options.
  return PrivateMount(source.c_str(), target, nullptr, MS_BIND, nullptr);
}

PrivateMount::PrivateMount(const char* source, const std::string& target, const char* type, unsigned long flags,
                           const char* options)
    : target_(target) {
  if (!enterPrivateMountNamespace() || mount(source, target.c_str(), type, flags, options) != 0) {
    problem_ = std::strerror(errno);
    return;
  }
  mounted_ = true;
}

PrivateMount::PrivateMount(PrivateMount&& other) noexcept
    : target_(std::move(other.target_)), mounted_(other.mounted_), problem_(std::move(other.problem_)) {
  // The moved-from object no longer unmounts, so each mount is detached exactly once.
  other.mounted_ = false;
}

PrivateMount::~PrivateMount() {
  if (mounted_) {
    // MNT_DETACH removes the mount even when files under it are still open.
    umount2(target_.c_str(), MNT_DETACH);
  }
}
