// Build rounds of shader compilation: a cache of the round's compilations by stage and source
// text, filled one source at a time or ahead for many sources at once on several threads.
#include "ZelvaneShaderRound.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <set>
#include <thread>

namespace {

// The sources the round has not compiled yet, each distinct one once, in their first order.
std::vector<const ZelShaderSource*> sourcesToCompile(const std::vector<ZelShaderSource>& sources) {
  const auto byContent = [](const ZelShaderSource* a, const ZelShaderSource* b) { return *a < *b; };
  std::set<const ZelShaderSource*, decltype(byContent)> chosen(byContent);
  std::vector<const ZelShaderSource*> pending;
  for (const ZelShaderSource& source : sources) {
    if (mRoundCompilations.count(source) == 0 && chosen.insert(&source).second) {
      pending.push_back(&source);
    }
  }
  return pending;
}

// Runs task(0) to task(count - 1), each once, on the calling thread and up to one further
// thread per further core; returns when all have run. A task's exception reaches the caller.
void runInParallel(size_t count, const std::function<void(size_t)>& task) {
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t index = next++; index < count; index = next++) {
      task(index);
    }
  };
  const size_t threads = std::min<size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::future<void>> helpers;
  for (size_t helper = 1; helper < threads; ++helper) {
    helpers.push_back(std::async(std::launch::async, work));
  }
  work();
  for (std::future<void>& helper : helpers) {
    helper.get();
  }
}

}  // namespace

const ZelSpirvCompilation& zelCompileOncePerRound(const std::string& code, glslang_stage_t stage) {
  ZelShaderSource source(stage, code);
  const auto known = mRoundCompilations.find(source);
  if (known != mRoundCompilations.end()) {
    return known->second;
  }
  ZelSpirvCompilation compilation = zelCompileGlslQuietly(code, stage);
  return mRoundCompilations.emplace(std::move(source), std::move(compilation)).first->second;
}

std::vector<uint32_t> zelCompileGlslToSpirvInRound(const std::string& code, const std::string& name,
                                                   glslang_stage_t stage) {
  const ZelSpirvCompilation& compilation = zelCompileOncePerRound(code, stage);
  zelPrintCompilationReport(compilation, name, stage);
  return compilation.words;
}

void zelCompileAheadInRound(const std::vector<ZelShaderSource>& sources) {
  const std::vector<const ZelShaderSource*> pending = sourcesToCompile(sources);
  std::vector<ZelSpirvCompilation> compilations(pending.size());
  runInParallel(pending.size(), [&](size_t index) {
    compilations[index] = zelCompileGlslQuietly(pending[index]->second, pending[index]->first);
  });
  for (size_t index = 0; index < pending.size(); ++index) {
    mRoundCompilations.emplace(*pending[index], std::move(compilations[index]));
  }
}

void zelEndShaderRound() { mRoundCompilations.clear(); }
