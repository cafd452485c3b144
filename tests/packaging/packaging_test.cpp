// cmake --install into a fresh prefix, then a small program built against what was
// installed: through find_package(qrb), with the static and the shared library, and
// through pkg-config, by a compiler whose default language standard is older than the
// headers need. The shared library exports the public API and nothing else.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kSample = std::string(QRB_TESTDATA) + "/conformance/files/page-rose-dither-mw2.qrb";
const std::string kExpected = "qrb 0.1.0: 560 x 368, done, 368 rows, re-encoded the same\n";

std::string quoted(const std::string& text) { return "'" + text + "'"; }

struct Command {
    int status;
    std::string output;  // standard output and standard error together
};

// Runs a shell command in `work`, keeping what it printed.
Command runIn(const fs::path& work, const std::string& command)
{
    const fs::path log = work / "command.log";
    const int status = std::system((command + " >" + quoted(log.string()) + " 2>&1").c_str());
    std::ifstream in(log);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, {std::istreambuf_iterator<char>(in), {}}};
}

// Each test installs into a prefix of its own, so that tests may run at the same time.
class QrbPackaging : public ::testing::Test {
protected:
    void SetUp() override
    {
        work_ = fs::path(QRB_PACKAGING_WORK) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        prefix_ = work_ / "prefix";
        fs::remove_all(work_);
        fs::create_directories(work_);
        installed = run(quoted(QRB_CMAKE_COMMAND) + " --install " + quoted(QRB_BUILD_DIR) + " --prefix " +
                        quoted(prefix_.string()));
    }

    Command run(const std::string& command) const { return runIn(work_, command); }

    // Nothing when the compiler's own default standard is older than C++20 (GCC 12's is
    // gnu++17); otherwise a flag that makes it so, for the package's flags to override.
    std::string olderStandard() const
    {
        const fs::path probe = work_ / "probe.cpp";
        std::ofstream(probe) << "#if __cplusplus >= 202002L\n#error the default is C++20 already\n#endif\n";
        const Command compiled =
            run(quoted(QRB_CXX_COMPILER) + " -fsyntax-only " + quoted(probe.string()));
        return compiled.status == 0 ? "" : "-std=gnu++17";
    }

    fs::path work_;
    fs::path prefix_;
    Command installed;
};

TEST_F(QrbPackaging, InstallPutsLibrariesHeadersToolAndPackageFilesInPlace)
{
    ASSERT_EQ(installed.status, 0) << installed.output;
    for (const char* file : {"include/qrb/qrb.hpp", "include/qrb/decode.hpp", "include/qrb/encode.hpp",
                             "include/qrb/info.hpp", "include/qrb/bitmap.hpp", "include/qrb/version.hpp",
                             "lib/libqrb.a", "lib/libqrb.so", "lib/cmake/qrb/qrbConfig.cmake",
                             "lib/cmake/qrb/qrbConfigVersion.cmake", "lib/cmake/qrb/qrbTargets.cmake",
                             "lib/pkgconfig/qrb.pc", "lib/pkgconfig/qrb-c.pc"}) {
        EXPECT_TRUE(fs::exists(prefix_ / file)) << file;
    }
    if (!QRB_WITH_QRBTOOL) {
        return;  // configured without the tools
    }
    const Command version = run(quoted((prefix_ / "bin/qrbtool").string()) + " --version");
    EXPECT_EQ(version.status, 0) << version.output;
    EXPECT_TRUE(version.output.starts_with("qrbtool 0.1.0")) << version.output;
}

TEST_F(QrbPackaging, FindPackageBuildsAgainstTheStaticAndTheSharedLibrary)
{
    ASSERT_EQ(installed.status, 0) << installed.output;
    const fs::path build = work_ / "consumer-build";
    fs::remove_all(build);
    const Command configure =
        run(quoted(QRB_CMAKE_COMMAND) + " -S " + quoted(QRB_CONSUMER_SOURCE) + " -B " + quoted(build.string()) +
            " -G " + quoted(QRB_CMAKE_GENERATOR) + " -DCMAKE_PREFIX_PATH=" + quoted(prefix_.string()) +
            " -DCMAKE_CXX_COMPILER=" + quoted(QRB_CXX_COMPILER) +
            " -DCMAKE_CXX_FLAGS=" + quoted(olderStandard() + " " + QRB_CONSUMER_FLAGS) +
            " -DCMAKE_EXE_LINKER_FLAGS=" + quoted(QRB_CONSUMER_FLAGS));
    ASSERT_EQ(configure.status, 0) << configure.output;
    const Command compile = run(quoted(QRB_CMAKE_COMMAND) + " --build " + quoted(build.string()));
    ASSERT_EQ(compile.status, 0) << compile.output;
    for (const char* program : {"consumer_static", "consumer_shared"}) {
        const Command result = run(quoted((build / program).string()) + " " + quoted(kSample));
        EXPECT_EQ(result.status, 0) << program << ": " << result.output;
        EXPECT_EQ(result.output, kExpected) << program;
    }
    // The shared one really uses the installed shared library.
    const Command libraries = run("ldd " + quoted((build / "consumer_shared").string()));
    EXPECT_NE(libraries.output.find((prefix_ / "lib/libqrb.so.0").string()), std::string::npos) << libraries.output;
}

TEST_F(QrbPackaging, PkgConfigGivesTheFlagsToBuildWith)
{
    ASSERT_EQ(installed.status, 0) << installed.output;
    const std::string pkgConfig =
        "PKG_CONFIG_PATH=" + quoted((prefix_ / "lib/pkgconfig").string()) + " pkg-config";
    const Command version = run(pkgConfig + " --modversion qrb");
    ASSERT_EQ(version.status, 0) << version.output;
    EXPECT_EQ(version.output, "0.1.0\n");
    const fs::path program = work_ / "consumer_pkgconfig";
    const Command compile =
        run(quoted(QRB_CXX_COMPILER) + " " + olderStandard() + " " + QRB_CONSUMER_FLAGS + " " +
            quoted(std::string(QRB_CONSUMER_SOURCE) + "/main.cpp") + " -o " + quoted(program.string()) + " $(" +
            pkgConfig + " --cflags --libs qrb) -Wl,-rpath," + quoted((prefix_ / "lib").string()));
    ASSERT_EQ(compile.status, 0) << compile.output;
    const Command result = run(quoted(program.string()) + " " + quoted(kSample));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, kExpected);
}

// qrb-c.pc for a C program of qrb/qrb.h, compiled by gcc as C99 with every warning an
// error (a C++ flag such as -std=c++20 draws one), linked against the shared library and,
// with --static, against the static one and the C++ runtime it needs.
TEST_F(QrbPackaging, PkgConfigGivesCProgramsWhatTheyNeedSharedAndStatic)
{
    ASSERT_EQ(installed.status, 0) << installed.output;
    const std::string pkgConfig =
        "PKG_CONFIG_PATH=" + quoted((prefix_ / "lib/pkgconfig").string()) + " pkg-config";
    const std::string compile = "gcc -std=c99 -Wall -Wextra -Werror " + std::string(QRB_CONSUMER_FLAGS) + " " +
                                quoted(std::string(QRB_CONSUMER_SOURCE) + "/main.c") + " $(" + pkgConfig +
                                " --cflags qrb-c)";
    const std::string expected = "qrb 0.1.0: 560 x 368, done, 368 rows\n";
    struct Link {
        const char* name;
        std::string libraries;
        bool sharedLibrary;
    };
    for (const Link& link :
         {Link{"c_shared", "$(" + pkgConfig + " --libs qrb-c) -Wl,-rpath," + quoted((prefix_ / "lib").string()), true},
          Link{"c_static", "-Wl,-Bstatic $(" + pkgConfig + " --static --libs qrb-c) -Wl,-Bdynamic", false}}) {
        const fs::path program = work_ / link.name;
        const Command built = run(compile + " -o " + quoted(program.string()) + " " + link.libraries);
        ASSERT_EQ(built.status, 0) << link.name << ": " << built.output;
        const Command result = run(quoted(program.string()) + " " + quoted(kSample));
        EXPECT_EQ(result.status, 0) << link.name << ": " << result.output;
        EXPECT_EQ(result.output, expected) << link.name;
        const Command libraries = run("ldd " + quoted(program.string()));
        EXPECT_EQ(libraries.output.find("libqrb.so.0") != std::string::npos, link.sharedLibrary)
            << link.name << ": " << libraries.output;
    }
}

// The functions the installed C header declares (marked QRB_C_API).
std::set<std::string> cFunctions(const fs::path& include)
{
    std::ifstream in(include / "qrb/qrb.h");
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const std::regex function(R"(QRB_C_API\s[^;{]*?\b(qrb_\w+)\s*\()");
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), function), end; it != end; ++it) {
        names.insert((*it)[1]);
    }
    return names;
}

// The shared library's interface is the C API, all of it and nothing else: no C++ symbol,
// none of the standard library's template instances.
TEST_F(QrbPackaging, SharedLibraryExportsTheCApiOnly)
{
    ASSERT_EQ(installed.status, 0) << installed.output;
    const Command symbols = run("nm -D --defined-only " + quoted((prefix_ / "lib/libqrb.so").string()));
    ASSERT_EQ(symbols.status, 0) << symbols.output;
    const std::set<std::string> declared = cFunctions(prefix_ / "include");
    ASSERT_TRUE(declared.contains("qrb_decode") && declared.contains("qrb_encode")) << "qrb.h was not read";
    std::set<std::string> exported;
    std::istringstream lines(symbols.output);
    for (std::string line; std::getline(lines, line);) {
        exported.insert(line.substr(line.find_last_of(' ') + 1));
    }
    EXPECT_EQ(exported, declared) << symbols.output;
}

} // namespace
