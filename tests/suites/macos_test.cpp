// The program for macOS on x86_64 and arm64, built and linked here as a
// Mac's make builds it, with Zig's C++ compiler (cmake/zig-macos.cmake),
// warnings as errors. It is not run here: what is checked is what the
// program asks of a Mac to start, the libraries it loads and the functions
// it imports, against the stubs of macOS 11's libSystem that Zig links
// against.
#include "harness/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

struct macarch {
    std::string zig, tbd, format; // Zig's target, the stubs' target, llvm-objdump's format
};

static void PrintTo(const macarch &a, std::ostream *os) {
    *os << a.zig;
}

class MacOS : public testing::TestWithParam<macarch> {};

// The words of a line of YAML's flow lists: what stands between the
// brackets, commas, quotes and blanks.
static std::vector<std::string> listwords(const std::string &line) {
    std::vector<std::string> words(1);
    for (char c : line)
        if (std::string("[], '\t").find(c) == std::string::npos)
            words.back() += c;
        else if (!words.back().empty())
            words.emplace_back();
    if (words.back().empty())
        words.pop_back();
    return words;
}

// The symbols that a .tbd file of libSystem (a YAML stream, one document
// for each library it is made of) exports for one target: the symbols,
// weak ones and thread-local ones of every export list whose targets name
// it.
static std::set<std::string> tbdexports(const std::string &tbd, const std::string &target) {
    std::set<std::string> symbols;
    std::string key;     // the list being read, up to its ']'
    std::string targets; // the targets of the export list being read
    bool exports = false;
    for (std::string line : lines(tbd)) {
        if (!line.empty() && line[0] != ' ') {
            exports = line.starts_with("exports:") || line.starts_with("reexports:");
            continue;
        }
        size_t colon = line.find(':');
        if (!exports || (key.empty() && colon == std::string::npos))
            continue;
        if (key.empty()) {
            key = line.substr(0, colon);
            key.erase(0, key.find_first_not_of(" -"));
            line.erase(0, colon + 1);
            if (key == "targets")
                targets.clear();
        }
        if (key == "targets")
            targets += line;
        std::vector<std::string> named = listwords(targets);
        bool ours = std::find(named.begin(), named.end(), target) != named.end();
        if (ours && (key == "symbols" || key == "weak-symbols" || key == "thread-local-symbols"))
            for (const std::string &word : listwords(line))
                symbols.insert(word);
        if (line.find(']') != std::string::npos)
            key.clear();
    }
    return symbols;
}

TEST_P(MacOS, BuildsWithoutWarningsAndImportsOnlyWhatLibSystemHas) {
    const macarch a = GetParam();
    NEED(!std::string(ZIG).empty() && have("llvm-nm") && have("llvm-objdump"),
         std::string("needs Zig (scripts/deps, from the npm registry) and llvm-nm (scripts/deps)"));
    const std::string dir = std::string(MACOS_BUILDS) + "/macos-" + a.zig;
    int status = -1;
    // Built as a user builds it, not as a part of the make that runs the tests.
    const std::string cmake = "env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS cmake ";
    std::string log = output(cmake + "-S " SOURCE_DIR " -B " + dir +
                                 " -DCMAKE_TOOLCHAIN_FILE=" SOURCE_DIR "/cmake/zig-macos.cmake"
                                 " -DZIG=" ZIG " -DZIG_TARGET=" +
                                 a.zig +
                                 " -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF"
                                 " -DBCDCLOCK_WERROR=ON && " +
                                 cmake + "--build " + dir + " -j 4",
                             &status);
    ASSERT_EQ(status, 0) << log;
    const std::string exe = dir + "/bcdclock";

    EXPECT_NE(output("llvm-objdump -f " + exe).find("file format " + a.format), std::string::npos)
        << output("llvm-objdump -f " + exe);
    // The C++ library is linked into the program: it loads libSystem alone.
    std::vector<std::string> dylibs = lines(output("llvm-objdump --macho --dylibs-used " + exe));
    ASSERT_EQ(dylibs.size(), 2u) << testing::PrintToString(dylibs);
    EXPECT_EQ(dylibs[1].substr(0, dylibs[1].find(" (")), "\t/usr/lib/libSystem.B.dylib");
    // It asks for macOS 11 (Big Sur) or later, whose libSystem it is
    // checked against.
    std::string headers = output("llvm-objdump --macho --private-headers " + exe);
    size_t minos = headers.find("minos ");
    ASSERT_NE(minos, std::string::npos) << headers;
    EXPECT_EQ(headers.substr(minos, 9), "minos 11.");

    std::string zig = ZIG;
    std::set<std::string> libsystem = tbdexports(
        contents(zig.substr(0, zig.rfind('/')) + "/lib/libc/darwin/libSystem.11.tbd"), a.tbd);
    ASSERT_GT(libsystem.size(), 1000u);
    std::vector<std::string> imports = lines(output("llvm-nm -u " + exe));
    EXPECT_GT(imports.size(), 50u);
    for (const std::string &symbol : imports)
        EXPECT_TRUE(libsystem.count(symbol)) << symbol << " is not in macOS 11's libSystem";
}

INSTANTIATE_TEST_SUITE_P(Build, MacOS,
                         testing::Values(macarch{"x86_64-macos", "x86_64-macos",
                                                 "mach-o 64-bit x86-64"},
                                         macarch{"aarch64-macos", "arm64-macos", "mach-o arm64"}),
                         [](const testing::TestParamInfo<macarch> &info) {
                             return info.param.zig.substr(0, info.param.zig.find('-'));
                         });
