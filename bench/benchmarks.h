// The benchmark table: each entry is one named figure-printing run, chosen by
// name on the command line (`vastreme_bench glyphs`). Benchmarks print; they
// never pass or fail on time, only on broken results (non-zero return).
#pragma once

#include <span>
#include <string_view>

struct Benchmark {
    std::string_view name;
    std::string_view summary;
    int (*run)();
};

// Every benchmark of the program, in the order `vastreme_bench` lists them.
std::span<const Benchmark> allBenchmarks();

// The glyph builder's benchmarks (bench/glyph_bench.cpp).
int benchGlyphBlock();
int benchGlyphAllCodes();
int benchGlyphRandom();
int benchGlyphRepeated();
int benchGlyphRandom16MiB();
int benchGlyphThroughput();
int benchGlyphPicks();

// The whole program's benchmarks (bench/frame_bench.cpp).
int benchFrames();
int benchFramesFullHd();
int benchFramesResize();
int benchFramesRoot();
int benchFramesRootDelay();
int benchStartupEmpty();
int benchStartupRandom16MiB();
int benchStartupBlock();
int benchStartupAllCodes();
int benchStartupRandom();
