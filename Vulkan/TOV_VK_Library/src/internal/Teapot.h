// Creation and release of the teapot's buffers. Internal to the utility library.
#pragma once

// Computes the teapot mesh and uploads it into two host-coherent buffers on the framework's
// device; needs a running framework.
void tovCreateTeapot();

// Frees the teapot's buffers and memory; the handles keep their old values.
void tovDestroyTeapot();
