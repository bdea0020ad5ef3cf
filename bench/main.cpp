// vastreme_bench: runs the benchmarks named on the command line, or lists them.
#include <cstdio>
#include <string_view>

#include "bench/benchmarks.h"

namespace {

// Each run is its own process in practice (one name per call), so a peak
// resident figure belongs to one benchmark only.
constexpr Benchmark kBenchmarks[] = {
    {"glyphs", "the GB2312 hanzi block B0A1-F7FE into glyph lists", benchGlyphBlock},
    {"glyphs-all-codes", "every one of the 65,536 codes once into glyph lists", benchGlyphAllCodes},
    {"glyphs-random", "1 MiB of random bytes into glyph lists", benchGlyphRandom},
    {"glyphs-repeated", "one code repeated 200,000 times into glyph lists", benchGlyphRepeated},
    {"glyphs-random-16mib", "16 MiB of random bytes into glyph lists", benchGlyphRandom16MiB},
    {"glyphs-throughput", "every wall solid of the hanzi block built and compiled",
     benchGlyphThroughput},
    {"glyphs-picks", "3,000 new front glyphs from the hanzi block, one after another",
     benchGlyphPicks},
    {"frames", "the whole program on the bundled sample for 16 s: paint, fps, CPU", benchFrames},
    {"frames-1080", "the same at 1920 x 1080 for 10 s (needs a screen that large)",
     benchFramesFullHd},
    {"frames-resize", "15 s at 524 x 462, maximised to 1920 x 1080 at 5 s, restored at 10 s",
     benchFramesResize},
    {"frames-root", "the screen's root window (--root, no delay) for 10 s (needs 1920 x 1080)",
     benchFramesRoot},
    {"frames-root-delay", "the same with --delay 30000, the screensaver's default",
     benchFramesRootDelay},
    {"startup-empty", "the whole program on an empty file to its first frame", benchStartupEmpty},
    {"startup-block", "the whole program on the GB2312 hanzi block to its first frame",
     benchStartupBlock},
    {"startup-all-codes", "the whole program on all 65,536 codes to its first frame",
     benchStartupAllCodes},
    {"startup-random", "the whole program on 1 MiB of random bytes to its first frame",
     benchStartupRandom},
    {"startup-random-16mib", "the whole program on 16 MiB of random bytes to its first frame",
     benchStartupRandom16MiB},
};

} // namespace

// The span points into kBenchmarks, which lives as long as the program, so a pointer taken from it
// in main stays good after the loop ends. Its length comes from the array: a new row is listed and
// can be run with no other change here.
std::span<const Benchmark> allBenchmarks() {
    return kBenchmarks;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: vastreme_bench NAME...\n");
        // Names and summaries are printed by length, with %.*s, which wants an int and needs no
        // terminating zero. The 18 pads shorter names, so "frames" is followed by 12 spaces.
        for (const Benchmark& b : allBenchmarks())
            std::printf("  %-18.*s %.*s\n", static_cast<int>(b.name.size()), b.name.data(),
                        static_cast<int>(b.summary.size()), b.summary.data());
        return 2;
    }
    int status = 0;
    // Names run in the order given, and a repeated one runs again. They are not checked ahead:
    // with a good name before an unknown one, the first benchmark runs in full before the program
    // stops with status 2.
    for (int i = 1; i < argc; ++i) {
        const Benchmark* found = nullptr;
        // The whole name must match, so "frames" does not select "frames-root".
        for (const Benchmark& b : allBenchmarks())
            if (b.name == argv[i]) found = &b;
        if (!found) {
            std::fprintf(stderr, "vastreme_bench: no benchmark named %s\n", argv[i]);
            return 2;
        }
        std::printf("== %s\n", argv[i]);
        // Output to a pipe or file is buffered, so without the flush a run's messages on stderr
        // could appear before its heading.
        std::fflush(stdout);
        // A failed run does not stop the later ones. The OR keeps its status: runs returning 0, 1
        // and 0 end the program with 1.
        status |= found->run();
    }
    return status;
}
