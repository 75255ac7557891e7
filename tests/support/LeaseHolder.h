// A process that holds a read lease on a file, as a file server holds one for a client that has
// the file open (Samba's oplocks, the NFS server's delegations), and gives it up as soon as the
// kernel asks it to: the kernel sends it SIGIO when another process opens the file for writing.
// Taking the lease needs the file to be the test user's own (or root's rights) and nobody to have
// it open for writing; problem() says why not otherwise.
#pragma once

#include <sys/types.h>

#include <string>

class LeaseHolder {
 public:
  // Holds the lease for at most seconds.
  LeaseHolder(const std::string& path, double seconds);
  // Ends the holder.
  ~LeaseHolder();
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;

  // Empty when the lease is held, else the system's reason it could not be taken.
  const std::string& problem() const { return problem_; }
  // Waits up to seconds for the holder to have been asked to give the lease up and done so.
  bool gaveUp(double seconds);

 private:
  pid_t pid_ = -1;
  int reports_ = -1;  // the holder's reports: the errno of taking the lease, then one byte once given up
  std::string problem_;
};
