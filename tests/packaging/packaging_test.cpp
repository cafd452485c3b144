// cmake --install into a fresh prefix, then a small program built against what was
// installed: through find_package(qrb), with the static and the shared library, and
// through pkg-config.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kSample = std::string(QRB_TESTDATA) + "/conformance/files/page-rose-dither-mw2.qrb";
const std::string kExpected = "qrb 0.1.0: 560 x 368, complete, 368 rows, re-encoded the same\n";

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
                             "lib/pkgconfig/qrb.pc"}) {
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
            " -DCMAKE_CXX_COMPILER=" + quoted(QRB_CXX_COMPILER) + " -DCMAKE_CXX_FLAGS=" + quoted(QRB_CONSUMER_FLAGS) +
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
        run(quoted(QRB_CXX_COMPILER) + " -std=c++20 " + QRB_CONSUMER_FLAGS + " " +
            quoted(std::string(QRB_CONSUMER_SOURCE) + "/main.cpp") + " -o " + quoted(program.string()) + " $(" +
            pkgConfig + " --cflags --libs qrb) -Wl,-rpath," + quoted((prefix_ / "lib").string()));
    ASSERT_EQ(compile.status, 0) << compile.output;
    const Command result = run(quoted(program.string()) + " " + quoted(kSample));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, kExpected);
}

} // namespace
