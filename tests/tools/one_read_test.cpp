// SPDX-License-Identifier: MIT
// Each file the renderer loads is opened once: the look that tells a set from a song, the load
// and the tag all come from the same bytes. Counted by strace on the real program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "render_fixture.h"
#include "support/archive_fixture.h"

using namespace tonvex::test;

namespace {

class OneRead : public RenderTest {
  protected:
    // How often the program, run with `args`, opened `path`.
    int opensOf(const std::string& path, const std::vector<std::string>& args) {
        const std::string log = scratch.file("opens.log");
        // LeakSanitizer cannot run under ptrace: a sanitized build runs without it here.
        std::vector<std::string> traced = {
            "/usr/bin/strace",         "-f", "-qq", "-E",    "ASAN_OPTIONS=detect_leaks=0", "-e",
            "trace=open,openat,creat", "-o", log,   kProgram};
        traced.insert(traced.end(), args.begin(), args.end());
        const ProgramResult r = runProgram(traced, scratch.path().string());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string opens = slurp(log), quoted = "\"" + path + "\"";
        int count = 0;
        for (size_t at = opens.find(quoted); at != std::string::npos;
             at = opens.find(quoted, at + 1))
            ++count;
        return count;
    }
};

TEST_F(OneRead, EachFileLoadedIsOpenedOnce) {
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace";
    const std::string zip = work.file("set.zip"), odd = work.file("song.bin");
    ASSERT_TRUE(
        writeArchive(zip, ArchiveKind::Zip, {{"a.spc", toneSpc("1")}, {"b.spc", toneSpc("1")}}));
    writeFile(odd, toneSpc("1"));
    const std::string wav = work.file("out.wav");
    const struct {
        std::string path;
        std::vector<std::string> args;
    } cases[] = {
        {spc, {spc, "-o", wav, "--seconds", "0.1", "--overwrite"}},
        {spc, {"--info", spc}},
        {odd, {odd, "-o", wav, "--seconds", "0.1", "--overwrite"}},
        {zip, {zip, "--member", "b.spc", "-o", wav, "--seconds", "0.1", "--overwrite"}},
        {zip, {"--info", "--json", zip}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        EXPECT_EQ(opensOf(c.path, c.args), 1);
    }
}

} // namespace
