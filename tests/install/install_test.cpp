// SPDX-License-Identifier: MIT
// The installed tree: the programs run from it, and the desktop's tools (xdg-mime, the AppStream
// validator, man, desktop-file-validate) accept what it holds.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/sanitizer_preload.h"
#include "support/temp_dir.h"

using namespace tonvex::test;
namespace fs = std::filesystem;

namespace {

// Tests the installed tree from outside: most tests start a program as a child process and judge
// it by its exit code, its output and the files it writes. Installed paths are built from this
// prefix, either directly or through libraryDir(), while tool() finds the host's own programs on
// PATH. The tests steer their child processes with setenv, and nothing here puts the old values
// back, so a variable set early in a test still holds for its later steps. The fixture decides
// whether a test runs at all and gives it a scratch directory for what it writes.
const fs::path kPrefix = TONVEX_INSTALL_PREFIX;

// The program's path on PATH, empty when it is not installed.
std::string tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // find returns npos after the last colon and min clamps that to the length, so the last entry
    // needs no special case. For "/a:/b" the entries are 0-2 and 3-5, then start is 6, past the
    // length of 5, and the loop ends. The <= keeps an empty entry after a trailing colon in the
    // search.
    for (size_t start = 0; start <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        // An empty entry leaves the bare name, which is looked up in the current directory, the
        // traditional meaning of an empty PATH entry.
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

// Where GNUInstallDirs put the libraries: lib, or lib/<triplet> under /usr.
fs::path libraryDir() {
    // The plain folders come first; subfolders of lib are searched only when neither holds the
    // library. The versioned file name is the marker, so a folder with other libraries in it is
    // not taken.
    for (const char* dir : {"lib", "lib64"})
        if (fs::exists(kPrefix / dir / "libtonvex.so.0")) return kPrefix / dir;
    for (const auto& entry : fs::directory_iterator(kPrefix / "lib"))
        if (fs::exists(entry.path() / "libtonvex.so.0")) return entry.path();
    // With the library nowhere, callers still get a usable path, and the checks on the files below
    // it fail.
    return kPrefix / "lib";
}

// Makes program output comparable: "audio/x-spc\n" becomes "audio/x-spc". Only newlines and spaces
// at the end go; text that is nothing else becomes empty.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

class Installed : public testing::Test {
  protected:
    void SetUp() override {
#ifndef TONVEX_BUILT_GUI
        // A skip in SetUp keeps the test body from running, so this one line covers every test of
        // the fixture.
        GTEST_SKIP() << "the desktop files come with the player, which this build leaves out";
#endif
    }
    // GoogleTest constructs a new fixture object for each test, so the tests do not share this
    // directory.
    TempDir scratch_;
};

TEST_F(Installed, holdsWhatADesktopLooksFor) {
    const char* files[] = {
        "bin/tonvex",
        "bin/tonvex-render",
        "bin/tonvex-tag",
        "share/applications/tonvex.desktop",
        "share/metainfo/io.github.tonvex.tonvex.metainfo.xml",
        "share/man/man1/tonvex.1",
        "share/man/man1/tonvex-render.1",
        "share/man/man1/tonvex-tag.1",
        "share/mime/packages/tonvex.xml",
        "share/mime/packages/tonvex-spc.xml",
        "share/mime/packages/tonvex-dst.xml",
        "share/mime/packages/tonvex-rsn.xml",
        "share/icons/hicolor/16x16/apps/tonvex.png",
        "share/icons/hicolor/256x256/apps/tonvex.png",
        "share/icons/hicolor/48x48/mimetypes/tonvex-file-1.png",
        "include/tonvex/tonvex.h",
        "include/tonvex/tonvex.hpp",
    };
    // EXPECT rather than ASSERT, so that one run names every missing file.
    for (const char* file : files)
        EXPECT_TRUE(fs::is_regular_file(kPrefix / file)) << file;
    // These are listed apart because their folder depends on the library directory, which differs
    // between systems.
    const char* libraryFiles[] = {"libtonvex.so.0", "libtonvex.so", "pkgconfig/tonvex.pc",
                                  "cmake/tonvex/tonvexConfig.cmake",
                                  "gstreamer-1.0/libgsttonvex.so"};
    // exists follows symbolic links, so a libtonvex.so link whose target is absent counts as
    // missing.
    for (const char* file : libraryFiles)
        EXPECT_TRUE(fs::exists(libraryDir() / file)) << file;
}

// The example program, built on its own from the install tree with CMake and with pkg-config,
// runs on the installed library; the C header is C.
TEST_F(Installed, programsBuildAgainstTheInstalledLibrary) {
    const std::string source = TONVEX_SOURCE_DIR "/examples/library";
    const std::string build = scratch_.file("example-build");
    const std::string dir = scratch_.path().string();
    // The prefix path lets CMake find the installed package, and the exported compile commands are
    // what the check of the language standard reads below.
    const ProgramResult configure = runProgram(
        {TONVEX_CMAKE_COMMAND, "-S", source, "-B", build, "-DCMAKE_PREFIX_PATH=" + kPrefix.string(),
         "-DCMAKE_CXX_COMPILER=" TONVEX_CXX_COMPILER, "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"},
        dir);
    ASSERT_EQ(configure.exitCode, 0) << configure.out << configure.err;
    const ProgramResult made = runProgram({TONVEX_CMAKE_COMMAND, "--build", build}, dir);
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    // The example asks for C++17; the library's target must not raise it.
    const std::vector<uint8_t> commands = readFile(build + "/compile_commands.json");
    const std::string compiledWith(commands.begin(), commands.end());
    // The text matches both -std=c++17 and -std=gnu++17; "++2" in the next check would match
    // c++20, c++23 and drafts such as c++2b.
    EXPECT_NE(compiledWith.find("++17 "), std::string::npos) << compiledWith;
    EXPECT_EQ(compiledWith.find("++2"), std::string::npos) << compiledWith;

    setenv("PKG_CONFIG_PATH", (libraryDir() / "pkgconfig").c_str(), 1);
    const ProgramResult flags =
        runProgram({tool("pkg-config"), "--cflags", "--libs", "tonvex"}, dir);
    ASSERT_EQ(flags.exitCode, 0) << flags.err;
    // The header builds with the oldest standard it promises and the newer ones.
    for (const char* standard : {"-std=c++17", "-std=c++20", "-std=c++23"}) {
        // All three rounds write the same output file, so the program run further down is the one
        // built as C++23.
        std::vector<std::string> compile{TONVEX_CXX_COMPILER,
                                         standard,
                                         "-Wall",
                                         "-Wextra",
                                         "-Werror",
                                         source + "/song_to_wav.cpp",
                                         "-o",
                                         scratch_.file("song-to-wav")};
        // Splits the one line of flags into separate arguments at spaces and the newline; the end
        // > at test drops the empty pieces between neighbouring separators. The flags go after the
        // source file because a linker may pass over a library named before the code that needs
        // it.
        for (size_t at = 0; at < flags.out.size();) {
            const size_t end = std::min(flags.out.find_first_of(" \n", at), flags.out.size());
            if (end > at) compile.push_back(flags.out.substr(at, end - at));
            at = end + 1;
        }
        const ProgramResult compiled = runProgram(compile, dir);
        ASSERT_EQ(compiled.exitCode, 0) << standard << ": " << compiled.err;
    }

    setenv("LD_LIBRARY_PATH", libraryDir().c_str(), 1); // the prefix is no system library folder
    for (const std::string& program : {build + "/song-to-wav", scratch_.file("song-to-wav")}) {
        const std::string out = scratch_.file("example.wav");
        const ProgramResult played = runProgram(
            withSanitizerRuntimes({program, TONVEX_SOURCE_DIR "/examples/demo.spc", out, "30"}),
            dir);
        ASSERT_EQ(played.exitCode, 0) << program << ": " << played.err;
        EXPECT_NE(played.out.find("title: Tonvex Demo\n"), std::string::npos) << played.out;
        // A 44-byte WAV header, then 68 - 30 = 38 seconds of 44,100 frames at 4 bytes each:
        // 6,703,244 bytes in all.
        EXPECT_EQ(fs::file_size(out), 44u + 38u * 44100u * 4u); // from 30 s to the 68 s end
    }

    const std::string cc = tool("cc");
    ASSERT_FALSE(cc.empty());
    const std::string c = scratch_.file("uses_tonvex.c");
    writeFile(c, [] {
        // The exit code is 0 only if the init function sets the sample rate to 32000, so running
        // the program checks a call into the library as well as the linking.
        const std::string text = "#include <tonvex/tonvex.h>\n"
                                 "int main(void) { tonvex_options o; tonvex_options_init(&o); "
                                 "return o.sample_rate == 32000 ? 0 : 1; }\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    }());
    const ProgramResult asC =
        runProgram({cc, "-std=c99", "-pedantic", "-Wall", "-Wextra", "-Werror", c, "-I",
                    (kPrefix / "include").string(), "-L", libraryDir().string(), "-ltonvex", "-o",
                    scratch_.file("uses_tonvex")},
                   dir);
    ASSERT_EQ(asC.exitCode, 0) << asC.err;
    EXPECT_EQ(runProgram(withSanitizerRuntimes({scratch_.file("uses_tonvex")}), dir).exitCode, 0);
}

// GStreamer finds the installed plugin.
TEST_F(Installed, gstreamerFindsTheInstalledPlugin) {
    const std::string inspect = tool("gst-inspect-1.0");
    if (inspect.empty()) GTEST_SKIP() << "needs gst-inspect-1.0";
    setenv("GST_PLUGIN_PATH", (libraryDir() / "gstreamer-1.0").c_str(), 1);
    // GStreamer caches what it knows of plugins in a registry file; one of its own keeps this test
    // from reading or changing the user's.
    setenv("GST_REGISTRY", scratch_.file("registry.bin").c_str(), 1);
    setenv("LD_LIBRARY_PATH", libraryDir().c_str(), 1);
    const ProgramResult result =
        runProgram(withSanitizerRuntimes({inspect, "tonvexdec"}), scratch_.path().string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The element could also come from a plugin installed elsewhere, so the output must name the
    // file in the prefix.
    EXPECT_NE(result.out.find((libraryDir() / "gstreamer-1.0/libgsttonvex.so").string()),
              std::string::npos)
        << result.out;
}

// The installed renderer writes what the build tree's does.
TEST_F(Installed, theRendererRunsFromThePrefix) {
    std::vector<uint8_t> renders[2];
    const std::string programs[2] = {(kPrefix / "bin/tonvex-render").string(),
                                     TONVEX_RENDER_PROGRAM};
    for (int i = 0; i < 2; ++i) {
        const std::string out = scratch_.file("demo" + std::to_string(i) + ".wav");
        const ProgramResult result = runProgram(
            {programs[i], TONVEX_SOURCE_DIR "/examples/demo.spc", "--seconds", "1", "-o", out},
            scratch_.path().string());
        ASSERT_EQ(result.exitCode, 0) << programs[i] << ": " << result.err;
        renders[i] = readFile(out);
    }
    // One second at 32,000 frames of 4 bytes is 128,000 bytes, and the header makes the file
    // larger. Without this check two equally empty files would pass the comparison.
    EXPECT_GT(renders[0].size(), 32000u * 4u);
    EXPECT_TRUE(renders[0] == renders[1]);
}

// A desktop reads the prefix's MIME database beside the system's: real songs become ours by
// their header text, a certificate named *.spc stays a certificate, and the player is the
// default application for our types.
TEST_F(Installed, songsWinTheirTypeWithoutStealingCertificates) {
    const std::string xdgMime = tool("xdg-mime");
    if (xdgMime.empty() || tool("gio").empty()) GTEST_SKIP() << "needs xdg-mime and gio";
    // Earlier directories take precedence, so the prefix stands before the system's data.
    setenv("XDG_DATA_DIRS", (kPrefix.string() + "/share:/usr/share").c_str(), 1);
    // Empty home folders keep the user's own MIME types and default applications out of the
    // answers.
    setenv("XDG_DATA_HOME", scratch_.file("empty-data-home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", scratch_.file("empty-config-home").c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1); // xdg-mime asks gio, as on a desktop

    const fs::path song = TONVEX_SOURCE_DIR "/examples/demo.spc";
    const fs::path stream = TONVEX_SOURCE_DIR "/examples/demo.dst";
    const fs::path certificates = TONVEX_SOURCE_DIR "/tests/support/data/pkcs7-certificates.der";
    // The same song goes in under several names, one without an extension, where only the content
    // can give the type. The certificate under two names shows that .spc alone does not make a
    // file a song.
    const struct {
        fs::path source;
        const char* name;
        const char* type;
    } cases[] = {
        {song, "song.spc", "audio/x-spc"},
        {song, "song.SPC", "audio/x-spc"},
        {song, "song.sp7", "audio/x-spc"},
        {song, "song", "audio/x-spc"},
        {stream, "song.dst", "audio/x-tonvex-dst"},
        {stream, "stream", "audio/x-tonvex-dst"},
        {certificates, "certificates.spc", "application/x-pkcs7-certificates"},
        {certificates, "certificates.p7b", "application/x-pkcs7-certificates"},
    };
    for (const auto& c : cases) {
        const std::string file = scratch_.file(c.name);
        fs::copy_file(c.source, file, fs::copy_options::overwrite_existing);
        const ProgramResult result =
            runProgram({xdgMime, "query", "filetype", file}, scratch_.path().string());
        EXPECT_EQ(trimmed(result.out), c.type) << c.name;
    }
    // No sample of the rsn type is among the cases above; here only its default application is
    // checked.
    for (const char* type : {"audio/x-spc", "audio/x-tonvex-dst", "audio/x-tonvex-rsn"}) {
        const ProgramResult result =
            runProgram({xdgMime, "query", "default", type}, scratch_.path().string());
        EXPECT_EQ(trimmed(result.out), "tonvex.desktop") << type;
    }
}

TEST_F(Installed, theDesktopToolsAcceptTheMetadata) {
    const struct {
        const char* tool;
        std::vector<std::string> arguments;
    } checks[] = {
        {"appstreamcli",
         {"validate", "--no-net", "--pedantic",
          (kPrefix / "share/metainfo/io.github.tonvex.tonvex.metainfo.xml").string()}},
        {"desktop-file-validate", {(kPrefix / "share/applications/tonvex.desktop").string()}},
    };
    for (const auto& check : checks) {
        const std::string program = tool(check.tool);
        if (program.empty()) {
            // A missing tool is a failure here, not a skip as in the tests that need gio, man or
            // GStreamer; the loop still goes on to the next check.
            ADD_FAILURE() << check.tool << " is not installed (scripts/setup.sh installs it)";
            continue;
        }
        std::vector<std::string> args{program};
        args.insert(args.end(), check.arguments.begin(), check.arguments.end());
        const ProgramResult result = runProgram(args, scratch_.path().string());
        EXPECT_EQ(result.exitCode, 0) << check.tool << ":\n" << result.out << result.err;
        // Clean: no error, warning, info or pedantic remark, only the verdict.
        for (const char* remark : {"E: ", "W: ", "I: ", "P: "})
            EXPECT_EQ(result.out.find(remark), std::string::npos) << check.tool << ":\n"
                                                                  << result.out;
    }
}

TEST_F(Installed, manualPagesFormatWithoutWarnings) {
    const std::string man = tool("man");
    if (man.empty()) GTEST_SKIP() << "needs man-db";
    for (const char* page : {"tonvex.1", "tonvex-render.1", "tonvex-tag.1"}) {
        const ProgramResult result =
            runProgram({man, "--warnings", "-l", (kPrefix / "share/man/man1" / page).string()},
                       scratch_.path().string());
        EXPECT_EQ(result.exitCode, 0) << page;
        // Formatting warnings go to the error stream and need not change the exit code, so that
        // stream must be empty too.
        EXPECT_EQ(result.err, "") << page;
        // A heading in the output shows that the page was really formatted, which a silent success
        // would not.
        EXPECT_NE(result.out.find("SYNOPSIS"), std::string::npos) << page;
    }
}

} // namespace
