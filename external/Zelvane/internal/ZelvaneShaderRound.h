// Build rounds of shader compilation: every (stage, source text) is compiled once per round, and
// a hot reload, which knows all its sources before it builds anything, compiles them ahead in
// parallel.
//
// A round is the set of pipeline builds between two frames: the builds of start-up up to the
// first frame, each hot reload (which starts a round of its own), and the builds the program
// makes later between two frames. The key is the stage with the whole source text: a text used
// for two stages is compiled for each, and a file edited between two builds is always compiled
// afresh, within a round too.
//
// The round sits above the compiler: it compiles through zelCompileGlslQuietly and prints
// through zelPrintCompilationReport, and nothing in the compiler calls back into it.
//
// Single builds (zelCreateGraphicsPipeline) compile on the calling thread: a helper thread would
// save about a millisecond per build but keep its allocator arena, most of a MiB, for the rest of
// the run.
// Internal to the framework: callers include Zelvane.h only.
#pragma once

#include "ZelvaneShaderCompilation.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// A source to compile for one stage.
using ZelShaderSource = std::pair<glslang_stage_t, std::string>;

// The compilations of the current round by stage and source text.
extern std::map<ZelShaderSource, ZelSpirvCompilation> mRoundCompilations;

// The round's compilation of the source: compiled now on the calling thread unless the round
// has it already. The reference stays valid until the round ends.
const ZelSpirvCompilation& zelCompileOncePerRound(const std::string& code, glslang_stage_t stage);

// What zelCompileGlslToSpirv gives and prints for the source, through the round's compilation:
// the SPIR-V words, empty when the source did not compile, and the compiler's report labelled
// with name. The pipeline builder compiles every stage this way.
std::vector<uint32_t> zelCompileGlslToSpirvInRound(const std::string& code, const std::string& name,
                                                   glslang_stage_t stage);

// Compiles the sources the round does not have yet, each distinct one once, on up to one thread
// per core, and keeps the results for zelCompileOncePerRound. Prints nothing: the reports are
// printed where each source is used, in the order of the builds.
void zelCompileAheadInRound(const std::vector<ZelShaderSource>& sources);

// Ends the current round: later builds compile their sources afresh.
void zelEndShaderRound();
