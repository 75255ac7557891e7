// glslang's process state for a test program that compiles shaders without an initialised
// framework: including this header starts it before the program's tests and ends it after them.
#pragma once

#include <glslang/Include/glslang_c_interface.h>
#include <gtest/gtest.h>

class GlslangProcess : public ::testing::Environment {
 public:
  void SetUp() override { glslang_initialize_process(); }
  void TearDown() override { glslang_finalize_process(); }
};

inline const ::testing::Environment* const glslangProcess =
    ::testing::AddGlobalTestEnvironment(new GlslangProcess);
