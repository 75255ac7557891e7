// Holding back the signals that would end the process while a file is incomplete. Internal to
// the utility library.
#pragma once

// While an object lives, SIGINT, SIGTERM and SIGHUP sent to the process, whichever of its
// threads the kernel hands them to, are only recorded; interrupted system calls restart. When
// it goes, the dispositions the process had come back and each recorded signal is sent to the
// process again, so that it takes the course it would have taken: the default ends the process
// with the usual status and a handler of the program runs. A signal the process ignores is left
// ignored throughout. One object at a time: holds do not nest.
class TovSignalsHeld {
 public:
  TovSignalsHeld();
  ~TovSignalsHeld();
  TovSignalsHeld(const TovSignalsHeld&) = delete;
  TovSignalsHeld& operator=(const TovSignalsHeld&) = delete;
};
