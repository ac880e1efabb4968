// The installed tree: the programs run from it, and the desktop's tools (xdg-mime, the AppStream
// validator, man, desktop-file-validate) accept what it holds.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace tonvex::test;
namespace fs = std::filesystem;

namespace {

const fs::path kPrefix = TONVEX_INSTALL_PREFIX;

// The program's path on PATH, empty when it is not installed.
std::string tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

class Installed : public testing::Test {
  protected:
    void SetUp() override {
#ifndef TONVEX_BUILT_GUI
        GTEST_SKIP() << "the desktop files come with the player, which this build leaves out";
#endif
    }
    TempDir scratch_;
};

TEST_F(Installed, holdsWhatADesktopLooksFor) {
    const char* files[] = {
        "bin/tonvex",
        "bin/tonvex-render",
        "share/applications/tonvex.desktop",
        "share/metainfo/io.github.tonvex.tonvex.metainfo.xml",
        "share/man/man1/tonvex.1",
        "share/man/man1/tonvex-render.1",
        "share/mime/packages/tonvex.xml",
        "share/mime/packages/tonvex-spc.xml",
        "share/mime/packages/tonvex-dst.xml",
        "share/mime/packages/tonvex-rsn.xml",
        "share/icons/hicolor/16x16/apps/tonvex.png",
        "share/icons/hicolor/256x256/apps/tonvex.png",
        "share/icons/hicolor/48x48/mimetypes/tonvex-file-1.png",
    };
    for (const char* file : files)
        EXPECT_TRUE(fs::is_regular_file(kPrefix / file)) << file;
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
    EXPECT_GT(renders[0].size(), 32000u * 4u);
    EXPECT_TRUE(renders[0] == renders[1]);
}

// A desktop reads the prefix's MIME database beside the system's: real songs become ours by
// their header text, a certificate named *.spc stays a certificate, and the player is the
// default application for our types.
TEST_F(Installed, songsWinTheirTypeWithoutStealingCertificates) {
    const std::string xdgMime = tool("xdg-mime");
    if (xdgMime.empty() || tool("gio").empty()) GTEST_SKIP() << "needs xdg-mime and gio";
    setenv("XDG_DATA_DIRS", (kPrefix.string() + "/share:/usr/share").c_str(), 1);
    setenv("XDG_DATA_HOME", scratch_.file("empty-data-home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", scratch_.file("empty-config-home").c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1); // xdg-mime asks gio, as on a desktop

    const fs::path song = TONVEX_SOURCE_DIR "/examples/demo.spc";
    const fs::path stream = TONVEX_SOURCE_DIR "/examples/demo.dst";
    const fs::path certificates = TONVEX_SOURCE_DIR "/tests/support/data/pkcs7-certificates.der";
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
    for (const char* page : {"tonvex.1", "tonvex-render.1"}) {
        const ProgramResult result =
            runProgram({man, "--warnings", "-l", (kPrefix / "share/man/man1" / page).string()},
                       scratch_.path().string());
        EXPECT_EQ(result.exitCode, 0) << page;
        EXPECT_EQ(result.err, "") << page;
        EXPECT_NE(result.out.find("SYNOPSIS"), std::string::npos) << page;
    }
}

} // namespace
