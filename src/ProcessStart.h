// What the process puts in order first, before it opens any file or connection.
#pragma once

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is closed. Otherwise the
// next file or connection opened (the X connection above all) would take the free number, and
// the report lines written to standard output would go into it.
void openClosedStandardDescriptors();

// A write into a pipe or connection whose other end has closed then fails instead of ending the
// process with SIGPIPE. When the X server closes the game's connection (its window killed, the
// server ended), Xlib then reports the lost display and ends the program; report lines written
// into a pipe that nobody reads any more are lost, and the run goes on.
void ignoreBrokenPipeSignal();
