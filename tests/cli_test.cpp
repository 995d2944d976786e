// The command line the four programs share: bad options, --help and
// --version, where options may stand, and a closed pipe.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "support.hpp"

namespace {

const std::string PLACES = "2\nab,Informatics,1\ncd,Physics,2\n";

struct ProgramCase {
    const char* program;
    int usageStatus;  // as each manual page documents it
};

const ProgramCase PROGRAMS[] = {
    {ADMISSION_BIN, 1},
    {ADMISSION_SHOW_BIN, 2},
    {ADMISSION_ADD_BIN, 2},
    {ADMISSION_EDIT_BIN, 2},
};

RunResult run(const TempDir& dir, const char* program, const std::vector<std::string>& args,
              RunOptions o = {}) {
    o.program = program;
    o.env.push_back("EDITOR=false");  // no editor may ever open here
    o.env.push_back("VISUAL=");
    return runAdmission(dir, args, o);
}

std::string tryHelp(const char* program) {
    return std::string("Try '") + program + " --help' for more information.\n";
}

// Each bad option names itself in getopt's words, then points to --help;
// nothing else is said, read or made.
TEST(CommandLine, ABadOptionGivesTwoLinesAndChangesNothing) {
    struct BadCase {
        std::vector<std::string> args;
        std::string firstLine;  // after "PROG: "
    };
    const BadCase cases[] = {
        {{"--hlep"}, "unrecognized option '--hlep'\n"},
        {{"--hlep", "cands"}, "unrecognized option '--hlep'\n"},
        {{"-x", "cands"}, "invalid option -- 'x'\n"},
        {{"--help=yes"}, "option '--help' doesn't allow an argument\n"},
        {{"--version=2", "cands"}, "option '--version' doesn't allow an argument\n"},
    };
    for (const ProgramCase& p : PROGRAMS) {
        for (const BadCase& c : cases) {
            TempDir dir;
            writeFile(dir.at("Places.txt"), PLACES);
            const RunResult r = run(dir, p.program, c.args);
            const std::string what = std::string(p.program) + " " + c.args[0];
            EXPECT_EQ(r.status, p.usageStatus) << what;
            EXPECT_EQ(r.err, p.program + (": " + c.firstLine) + tryHelp(p.program)) << what;
            EXPECT_EQ(r.out, "") << what;
            EXPECT_EQ(filesIn(dir.work), std::vector<std::string>{"Places.txt"}) << what;
        }
    }
}

// Options that take something, and abbreviations that fit two options.
TEST(CommandLine, MissingArgumentsAndAmbiguousAbbreviations) {
    struct ArgCase {
        const char* program;
        std::vector<std::string> args;
        std::string firstLine;  // after "PROG: "
    };
    const ArgCase cases[] = {
        {ADMISSION_SHOW_BIN, {"cands", "--places"}, "option '--places' requires an argument\n"},
        {ADMISSION_ADD_BIN, {"--scale"}, "option '--scale' requires an argument\n"},
        {ADMISSION_SHOW_BIN,
         {"--s", "cands"},
         "option '--s' is ambiguous; possibilities: '--successful' '--summary' '--seats-left' '--scale' "
         "'--semicolon'\n"},
    };
    for (const ArgCase& c : cases) {
        TempDir dir;
        const RunResult r = run(dir, c.program, c.args);
        EXPECT_EQ(r.status, 2) << c.firstLine;
        EXPECT_EQ(r.err, c.program + (": " + c.firstLine) + tryHelp(c.program));
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(filesIn(dir.work).empty()) << c.firstLine;
    }
}

TEST(CommandLine, HelpAndVersionOfEveryProgram) {
    for (const ProgramCase& p : PROGRAMS) {
        const std::string self = p.program;
        const std::string name = self.substr(self.rfind('/') + 1);
        TempDir dir;
        const RunResult help = run(dir, p.program, {"--help"});
        EXPECT_EQ(help.status, 0) << name;
        EXPECT_EQ(help.out.rfind("Usage: " + self + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("\n  --help "), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("\n  --version "), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");
        const RunResult version = run(dir, p.program, {"--version"});
        EXPECT_EQ(version.status, 0) << name;
        EXPECT_EQ(version.out, name + " " ADMISSION_VERSION "\n");
        EXPECT_EQ(version.err, "");
        EXPECT_TRUE(filesIn(dir.work).empty()) << name;
    }
}

// admission stops at its first argument that is no option; the others
// take options anywhere.
TEST(CommandLine, WhereOptionsMayStand) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    const RunResult runOnCands = run(dir, ADMISSION_BIN, {"cands", "--help"});
    EXPECT_EQ(runOnCands.status, 0);
    EXPECT_EQ(runOnCands.out.find("Usage:"), std::string::npos) << runOnCands.out;
    EXPECT_TRUE(fileExists(dir.at("cands.ok")));
    EXPECT_FALSE(fileExists(dir.at("--help.ok")));

    const RunResult help = run(dir, ADMISSION_ADD_BIN, {"cands", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: " ADMISSION_ADD_BIN, 0), 0u) << help.out;

    writeFile(dir.at("late.txt"), "Ann,ab,5,6\n");
    const RunResult strict = run(dir, ADMISSION_ADD_BIN, {"cands", "late.txt", "--strict", "--scale", "0,5"});
    EXPECT_EQ(strict.status, 3);
    EXPECT_TRUE(strict.err.ends_with("cands: nothing added (--strict)\n0 added, 0 rejected, 1 warning\n"))
        << strict.err;

    const RunResult shown = run(dir, ADMISSION_SHOW_BIN, {"cands", "--lines"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, "");  // the run made it empty
    EXPECT_EQ(shown.err, "");
}

// The three programs that write files report a closed pipe as a failed
// write and change nothing; admission-show dies of it without a word,
// even when it was started with the signal ignored.
TEST(CommandLine, AClosedPipe) {
    struct PipeCase {
        const char* program;
        std::vector<std::string> args;
        bool sigpipeIgnored;
        int signal;  // 0: ends with status 1 and the message
    };
    const PipeCase cases[] = {
        {ADMISSION_SHOW_BIN, {"cands"}, false, SIGPIPE},    {ADMISSION_SHOW_BIN, {"cands"}, true, SIGPIPE},
        {ADMISSION_SHOW_BIN, {"--version"}, true, SIGPIPE}, {ADMISSION_BIN, {"cands"}, false, 0},
        {ADMISSION_ADD_BIN, {"--help"}, false, 0},          {ADMISSION_EDIT_BIN, {"--version"}, false, 0},
    };
    const std::string cands = recordBytes({makeCand("Ann", "ab", 9, 8)});
    for (const PipeCase& c : cases) {
        TempDir dir;
        writeFile(dir.at("Places.txt"), PLACES);
        writeFile(dir.at("cands"), cands);
        RunOptions o;
        o.stdoutToClosedPipe = true;
        o.sigpipeIgnored = c.sigpipeIgnored;
        const RunResult r = run(dir, c.program, c.args, o);
        const std::string what = std::string(c.program) + " " + c.args[0];
        if (c.signal != 0) {
            EXPECT_EQ(r.signal, c.signal) << what;
            EXPECT_EQ(r.err, "") << what;
        } else {
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_EQ(r.err, "stdout: Broken pipe\n") << what;
        }
        EXPECT_EQ(readFile(dir.at("cands")), cands) << what;
        EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"Places.txt", "cands"})) << what;
    }
}

}  // namespace
