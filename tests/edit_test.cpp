// admission-edit driven by editor scripts: the candidate file replaced by the
// records of the edited lines, or left as it was, and never a temporary left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "support.hpp"

namespace {

// Runs the admission-edit binary with small shell scripts as its editor and checks exit status,
// messages, the bytes of the candidate file and what is left in the temporary directory. Each test
// starts from a fixture that writes this places file and three candidate records; a script then
// alters the text it is handed, and the input given to the run answers the questions. Cases in a
// loop share that one fixture, so the log, and the candidate file where a run replaces it, must be
// reset for each case. The lines the scripts add mostly use the option ab from here.
const std::string PLACES = "3\nab,Informatics,2\ncd,Physics,2\nef,Arts,0\n";

// The exact values matter: as text these are the lines Ann Lee,ab cd,9,8 then Bo Hill,ab,9.5,9
// then Zed Cole,ef cd,7,6. The sed patterns and the expected messages quote them, and cands:2 or
// cands:4 counts on there being three, so a change here has to be carried through the scripts
// below.
std::vector<CandT> candidates() {
    return {makeCand("Ann Lee", "ab cd", 9, 8), makeCand("Bo Hill", "ab", 9.5, 9),
            makeCand("Zed Cole", "ef cd", 7, 6)};
}

// A file replaced by a rename gets another inode even when its bytes are equal, which a comparison
// of contents would not show. 0 stands for a file that stat cannot find.
ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A candidate file, and a directory of its own for the temporary file.
// Every editor script notes the file it was given and its mode in `log`.
struct EditTest : testing::Test {
    // Candidate files are reached through dir.at(), while tmp, the log and the scripts lie
    // directly under dir.root. Keep them apart: one test lists dir.work in full and accepts
    // nothing there but Places.txt and cands.
    TempDir dir;
    std::string tmp;
    std::string log;
    std::string before;
    void SetUp() override {
        tmp = dir.root + "/tmp";
        log = dir.root + "/log";
        std::filesystem::create_directory(tmp);
        writeFile(dir.at("Places.txt"), PLACES);
        // The raw bytes of the records are kept, so that "unchanged" can be checked byte for byte
        // and cases can put the file back.
        before = recordBytes(candidates());
        writeFile(dir.at("cands"), before);
    }
    // Puts a logging line ahead of the body, so the mode is noted as the editor received the file,
    // before the body can alter it. The body finds the file as "$1". A second call with the same
    // name overwrites the earlier script. The log's path goes into the shell text unquoted, so it
    // must hold no character the shell treats specially.
    std::string script(const std::string& name, const std::string& body) const {
        std::string path = dir.root + "/" + name;
        writeFile(path,
                  "#!/bin/sh\nprintf '%s %s\\n' \"$1\" \"$(stat -c %a \"$1\")\" >> " + log + "\n" + body);
        // The script is started as a program, and in one test by another user, so it must be
        // readable and executable for everyone.
        chmod(path.c_str(), 0755);
        return path;
    }
    // Runs the edit to its end and returns status, signal and both streams. The input holds the
    // answers to the questions, one a line; with the default the first question meets the end of
    // input. The file is named relative to the work directory, which is why the expected messages
    // begin with plain "cands".
    RunResult edit(const std::string& editor, const std::string& input = "",
                   const std::vector<std::string>& args = {"cands"}) const {
        RunOptions o;
        o.program = ADMISSION_EDIT_BIN;
        o.input = input;
        // VISUAL is preferred to EDITOR, so it is emptied here; a value from the environment of
        // whoever runs the tests could otherwise start a real editor. TMPDIR puts the temporary
        // where filesIn(tmp) can see it.
        o.env = {"VISUAL=", "EDITOR=" + editor, "TMPDIR=" + tmp};
        return runAdmission(dir, args, o);
    }
    // The editor was given a private file of mode 0600, which is gone now.
    void expectTemporaryGone(const std::string& what) const {
        // The listing includes directories, so this fails for a private directory left empty as
        // well as for a file in it.
        EXPECT_EQ(filesIn(tmp), std::vector<std::string>{}) << what;
        // An empty log fails the two checks that follow, so they also prove that the editor ran.
        // That holds just when the log was emptied before the run: an entry from an earlier case
        // would satisfy them too.
        const std::string seen = readFile(log);
        EXPECT_EQ(seen.rfind(tmp + "/", 0), 0u) << what << ": " << seen;
        EXPECT_NE(seen.find(" 600\n"), std::string::npos) << what << ": " << seen;
    }
};

// Every case ends with status 0 and a new file. The error stream is compared whole, so an
// unexpected warning or a second question fails the case.
TEST_F(EditTest, TheLinesAsEditedReplaceTheFileInTheirOrder) {
    std::vector<CandT> fixed = candidates();
    fixed[2] = makeCand("Zed Cole", "ef cd", 7, 6.5);
    const std::vector<CandT> c = candidates();
    struct Case {
        const char* what;
        std::string body;
        // The records expected in the file, in the order of the edited lines and not of the old
        // file.
        std::vector<CandT> after;
        std::string err;
        std::string input{};
    };
    const Case cases[] = {
        {"a score corrected", "sed -i 's/^Zed Cole,ef cd,7,6$/Zed Cole,ef cd,7,6.5/' \"$1\"\n", fixed,
         "cands: 3 candidates written\n"},
        {"a candidate removed",
         "sed -i '/^Bo Hill,/d' \"$1\"\n",
         {c[0], c[2]},
         "cands: 2 candidates written\n"},
        // Saved as a new file renamed over the old, as many editors do.
        {"lines reordered",
         "tac \"$1\" > \"$1.new\" && mv \"$1.new\" \"$1\"\n",
         {c[2], c[1], c[0]},
         "cands: 3 candidates written\n"},
        {"a warning shown, the line saved anyway",
         "sed -i 's/^Bo Hill,ab,9.5,9$/Bo Hill,ab,95,9/' \"$1\"\n",
         {c[0], makeCand("Bo Hill", "ab", 95, 9), c[2]},
         "cands:2: warning: the bac score 95 is outside 0 to 10: Bo Hill,ab,95,9\n"
         "What now? [e]dit again, [s]ave anyway, [q]uit without saving: cands: 3 candidates written\n",
         "s\n"},
    };
    for (const Case& k : cases) {
        // The case before has replaced the file, so each one starts again from the same three
        // records.
        writeFile(dir.at("cands"), before);
        writeFile(log, "");
        const RunResult r = edit(script("editor.sh", k.body), k.input);
        EXPECT_EQ(r.status, 0) << k.what;
        EXPECT_EQ(r.err, k.err) << k.what;
        EXPECT_EQ(r.out, "") << k.what;
        EXPECT_EQ(readFile(dir.at("cands")), recordBytes(k.after)) << k.what;
        expectTemporaryGone(k.what);
    }
}

// Neither question ends in a line break. The answers here are not echoed, so the next message is
// expected directly behind the question, on the same line.
const std::string ASK_SAVE = "What now? [e]dit again, [s]ave anyway, [q]uit without saving: ";
// Asked while a line is rejected: such a line cannot be turned into a record, so saving is not
// offered.
const std::string ASK = "What now? [e]dit again, [q]uit without saving: ";

// Crosses every kind of edit with every answer. The expected error stream is put together from the
// report, the question as often as it is asked, and the closing line, so a new edit or answer
// needs just a row in its table.
TEST_F(EditTest, AnEditWithWarningsOrRejectedLinesAsksWhatNow) {
    const std::vector<CandT> c = candidates();
    const CandT cy = makeCand("Cy Ray", "ab", 5, 6);
    struct Edit {
        const char* what;
        std::string body;
        std::string report;
        bool offered;  // "s" is one of the answers
        // What "s" writes. It stays empty where the text was emptied, which is saved as 0
        // candidates, and where a line was rejected, which is never saved.
        std::vector<CandT> saved;
    };
    const Edit edits[] = {
        {"a line duplicated",
         "sed -i 2p \"$1\"\n",
         "cands:3: warning: line 3 is the same as line 2: Bo Hill,ab,9.5,9\n",
         true,
         {c[0], c[1], c[1], c[2]}},
        // The copy gets that warning alone, not the name's as well.
        {"a new line typed twice",
         "echo 'Cy Ray,ab,5,6' >> \"$1\"; echo 'Cy Ray,ab,5,6' >> \"$1\"\n",
         "cands:5: warning: line 5 is the same as line 4: Cy Ray,ab,5,6\n",
         true,
         {c[0], c[1], c[2], cy, cy}},
        {"a score of 95",
         "sed -i 's/^Bo Hill,ab,9.5,9$/Bo Hill,ab,95,9/' \"$1\"\n",
         "cands:2: warning: the bac score 95 is outside 0 to 10: Bo Hill,ab,95,9\n",
         true,
         {c[0], makeCand("Bo Hill", "ab", 95, 9), c[2]}},
        {"the text emptied", ": > \"$1\"\n", "cands: warning: this removes all 3 candidates\n", true, {}},
        {"a line rejected", "echo 'Bad,,5,6' >> \"$1\"\n", "cands:4: no options: Bad,,5,6\n", false, {}},
    };
    struct Answer {
        std::string input;
        int asked;  // how many times the question is put
        bool saves;
        bool endOfInput;  // the question left without an answer
    };
    // Blanks around an answer are ignored, so " q " quits. "n" and "y" are no answers and the
    // question is put again: "n" then meets the end of input, which quits, while "y" is followed
    // by a "q". Both therefore count two questions, but just the first ends without an answer.
    const Answer answers[] = {
        {"", 1, false, true},    {"q\n", 1, false, false},    {" q \n", 1, false, false},
        {"n\n", 2, false, true}, {"y\nq\n", 2, false, false}, {"s\n", 1, true, false},
    };
    for (const Edit& e : edits) {
        const std::string editor = script("editor.sh", e.body);
        for (const Answer& a : answers) {
            const std::string what = std::string(e.what) + ", answer '" + a.input + "'";
            writeFile(dir.at("cands"), before);
            writeFile(log, "");
            const RunResult r = edit(editor, a.input);
            std::string asked;
            // The questions follow one another without a break: "n" after a warning gives ASK_SAVE
            // twice, then the line break for the end of input, then "cands: unchanged".
            for (int i = 0; i < a.asked; ++i) {
                asked += e.offered ? ASK_SAVE : ASK;
            }
            if (a.saves && e.offered) {
                EXPECT_EQ(r.status, 0) << what;
                EXPECT_EQ(r.err, e.report + asked + "cands: " + std::to_string(e.saved.size()) +
                                     " candidates written\n")
                    << what;
                EXPECT_EQ(readFile(dir.at("cands")), recordBytes(e.saved)) << what;
            } else {
                // A rejected line has no record: "s" asks again, and the
                // end of input quits.
                const bool ends = a.endOfInput || a.saves;
                // "s" on a rejected line, traced: the question is put once, "s" is not among its
                // answers, so it is put a second time, and there the input ends. The table says 1
                // for this answer, so the second question is added here.
                if (a.saves) {
                    asked += ASK;
                }
                // Status 3 means that the person left the edit without saving. The tests below
                // expect 1 for a failure and 2 for wrong usage, and 0 also covers an edit that
                // changed nothing.
                EXPECT_EQ(r.status, 3) << what;
                EXPECT_EQ(r.err, e.report + asked + (ends ? "\n" : "") + "cands: unchanged\n") << what;
                EXPECT_EQ(readFile(dir.at("cands")), before) << what;
            }
            expectTemporaryGone(what);
        }
    }
}

// One script plays both edits. The mark file tells them apart: on the first run it is absent, so
// the script creates it and spoils the text; on the second it exists, so the script looks for the
// spoiled line, deletes it and gives Zed Cole a 7.
TEST_F(EditTest, EditAgainOpensTheTextWithThePersonsChanges) {
    const std::string mark = dir.root + "/mark";
    struct Case {
        const char* what;
        std::string first;  // what the first edit does
        std::string seen;   // a line the second edit must find
        std::string report;
    };
    const Case cases[] = {
        {"a rejected line", "echo 'Bad,,5,6' >> \"$1\"", "Bad,,5,6", "cands:4: no options: Bad,,5,6\n" + ASK},
        {"a warning", "echo 'Bad,ab,55,6' >> \"$1\"", "Bad,ab,55,6",
         "cands:4: warning: the bac score 55 is outside 0 to 10: Bad,ab,55,6\n" + ASK_SAVE},
    };
    for (const Case& c : cases) {
        // An empty answer means the same as "e".
        for (const std::string answer : {"\n", "e\n"}) {
            // Were the mark left from the round before, the first edit would take the branch of
            // the second and find no line to mend.
            std::filesystem::remove(mark);
            writeFile(dir.at("cands"), before);
            writeFile(log, "");
            // The second edit mends the first one's line, which it finds
            // there; the text as it was at first would leave it unchanged.
            const RunResult r =
                edit(script("twice.sh", "if [ -e " + mark + " ]; then grep -qx '" + c.seen + "' \"$1\" && " +
                                            "sed -i '/^Bad,/d; s/,7,6$/,7,7/' \"$1\"; else : > " + mark +
                                            "; " + c.first + "; fi\n"),
                     answer);
            EXPECT_EQ(r.status, 0) << c.what;
            // The report and the question appear once: the second text has nothing to complain of,
            // so it is saved without asking.
            EXPECT_EQ(r.err, c.report + "cands: 3 candidates written\n") << c.what;
            std::vector<CandT> after = candidates();
            after[2] = makeCand("Zed Cole", "ef cd", 7, 7);
            EXPECT_EQ(readFile(dir.at("cands")), recordBytes(after)) << c.what;
            expectTemporaryGone(c.what);
        }
    }
}

TEST_F(EditTest, CopiesAlreadyInTheFileAreAskedAboutUntilOneGoes) {
    std::vector<CandT> twice = candidates();
    twice.push_back(twice[1]);
    const std::string bytes = recordBytes(twice);
    struct Case {
        std::string body;
        std::string input;
        int status;
        std::string err;
        std::vector<CandT> after;
    };
    std::vector<CandT> fixed = twice;
    fixed[2] = makeCand("Zed Cole", "ef cd", 7, 7);
    const std::string copy = "cands:4: warning: line 4 is the same as line 2: Bo Hill,ab,9.5,9\n";
    const Case cases[] = {
        {"sed -i 's/,7,6$/,7,7/' \"$1\"\n", "q\n", 3, copy + ASK_SAVE + "cands: unchanged\n", twice},
        {"sed -i 's/,7,6$/,7,7/' \"$1\"\n", "s\n", 0, copy + ASK_SAVE + "cands: 4 candidates written\n",
         fixed},
        {"sed -i 4d \"$1\"\n", "", 0, "cands: 3 candidates written\n", candidates()},
    };
    for (const Case& c : cases) {
        writeFile(dir.at("cands"), bytes);
        const RunResult r = edit(script("copies.sh", c.body), c.input);
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_EQ(r.err, c.err) << c.body;
        EXPECT_EQ(readFile(dir.at("cands")), recordBytes(c.after)) << c.body;
    }
    // One candidate, and its line removed.
    const std::string one = recordBytes({candidates()[0]});
    // With a single record the warning has a wording of its own, "the only candidate" in place of
    // "all 3 candidates". No answer is given, so the edit quits at the end of input and the record
    // stays.
    writeFile(dir.at("cands"), one);
    const RunResult r = edit(script("empties.sh", ": > \"$1\"\n"));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "cands: warning: this removes the only candidate\n" + ASK_SAVE + "\ncands: unchanged\n");
    EXPECT_EQ(readFile(dir.at("cands")), one);
}

TEST_F(EditTest, ALineGivenANulByteIsRejectedAndNoCandidateIsLost) {
    struct Case {
        std::string what;
        std::string body;    // the editor script's work on "$1"
        std::string report;  // before the question
    };
    const Case cases[] = {
        {"a byte in a line", "sed -i '2s/Hill/Hi\\x00ll/' \"$1\"\n",
         "cands:2: the line holds a NUL byte: Bo Hi^@ll,ab,9.5,9\n"},
        {"a line of its own", "printf 'Nu\\000ll,ab,5,6\\n' >> \"$1\"\n",
         "cands:4: the line holds a NUL byte: Nu^@ll,ab,5,6\n"},
        {"the last line, without a line break", "printf '\\000' >> \"$1\"\n",
         "cands:4: the line holds a NUL byte: ^@\n"},
    };
    for (const Case& c : cases) {
        writeFile(log, "");
        // No answer is given, so the question is put once and the end of input quits. The file is
        // not written again between cases, since every one must leave it as it was.
        const RunResult r = edit(script("nul.sh", c.body));
        EXPECT_EQ(r.status, 3) << c.what;
        EXPECT_EQ(r.err, c.report + ASK + "\ncands: unchanged\n") << c.what;
        EXPECT_EQ(readFile(dir.at("cands")), before) << c.what;
        expectTemporaryGone(c.what);
    }
}

TEST_F(EditTest, AnUnchangedTextChangesNothingAndSaysSo) {
    // A doubtful record: the text as written is not even checked.
    std::vector<CandT> recs = candidates();
    recs.push_back(makeCand("Cy Hall", "ab", 95, 9));
    const std::string bytes = recordBytes(recs);
    writeFile(dir.at("cands"), bytes);
    const ino_t inode = inodeOf(dir.at("cands"));
    struct Case {
        std::string body;
        std::string err;
    };
    const Case cases[] = {
        {"true\n", "cands: no changes made\n"},
        // Other text, the same records; the line not touched keeps its
        // warning to itself, the person saw it before.
        {"sed -i 's/,9.5,9$/,9.50,9.0/' \"$1\"\n", "cands: no changes made\n"},
        {"sed -i 's/,9.5,9$/,9.50,9.0/; s/^Cy Hall,ab,95,9$/Cy Hall,ab,95,9.0/' \"$1\"\n",
         "cands:4: warning: the bac score 95 is outside 0 to 10: Cy Hall,ab,95,9.0\ncands: no changes "
         "made\n"},
    };
    for (const Case& c : cases) {
        writeFile(log, "");
        const RunResult r = edit(script("same.sh", c.body));
        EXPECT_EQ(r.status, 0) << c.body;
        EXPECT_EQ(r.err, c.err) << c.body;
        EXPECT_EQ(readFile(dir.at("cands")), bytes);
        // The inode was taken once, before the loop, so cands must not be written afresh inside
        // it.
        EXPECT_EQ(inodeOf(dir.at("cands")), inode) << c.body;  // not even rewritten
        expectTemporaryGone(c.body);
    }
}

TEST_F(EditTest, TheEditorAsChosenGetsTheFileNameWhateverItHolds) {
    // A name the shell would take apart if it were part of the command.
    tmp = dir.root + "/t m'p\"$HOME`x`";
    std::filesystem::create_directory(tmp);
    std::filesystem::create_directory(dir.root + "/both");
    std::filesystem::create_directory(dir.root + "/vionly");
    // These scripts leave out the logging line and use printf alone, a builtin of the usual
    // shells, so they also work in the cases that cut PATH down to a directory with no other
    // commands.
    auto adds = [&](const std::string& path, const std::string& name) {
        writeFile(path, "#!/bin/sh\nprintf '" + name + ",ab,5,5\\n' >> \"$1\"\n");
        chmod(path.c_str(), 0755);
    };
    adds(dir.root + "/visual.sh", "By Visual");
    adds(dir.root + "/editor.sh", "By Editor");
    // This directory holds both programs, so finding "By editor" in the file shows that editor
    // goes before vi.
    adds(dir.root + "/both/editor", "By editor");
    adds(dir.root + "/both/vi", "By vi");
    adds(dir.root + "/vionly/vi", "By vi");
    // EDITOR may carry arguments, quoted as for a shell. Here "$1" is Two Words and the file to
    // edit comes behind it as "$2". The logging line takes "$1" for the file and so notes nothing
    // useful, and this test does not read the log.
    const std::string named = script("named.sh", "printf '%s,ab,5,5\\n' \"$1\" >> \"$2\"\n");
    struct Case {
        std::vector<std::string> env;
        std::string added;
    };
    const Case cases[] = {
        {{"VISUAL=" + dir.root + "/visual.sh", "EDITOR=" + dir.root + "/editor.sh"}, "By Visual"},
        {{"VISUAL=", "EDITOR=" + dir.root + "/editor.sh"}, "By Editor"},
        {{"VISUAL=", "EDITOR=", "PATH=" + dir.root + "/both"}, "By editor"},
        {{"VISUAL=", "EDITOR=", "PATH=" + dir.root + "/vionly"}, "By vi"},
        {{"VISUAL=", "EDITOR=" + named + " 'Two Words'"}, "Two Words"},
    };
    for (const Case& c : cases) {
        writeFile(dir.at("cands"), before);
        RunOptions o;
        o.program = ADMISSION_EDIT_BIN;
        o.env = c.env;
        o.env.push_back("TMPDIR=" + tmp);
        const RunResult r = runAdmission(dir, {"cands"}, o);
        EXPECT_EQ(r.status, 0) << c.added << ": " << r.err;
        std::vector<CandT> after = candidates();
        after.push_back(makeCand(c.added.c_str(), "ab", 5, 5));
        EXPECT_EQ(readFile(dir.at("cands")), recordBytes(after)) << c.added;
        // These scripts do not fill the log, so expectTemporaryGone cannot be used and the
        // directory is checked directly.
        EXPECT_EQ(filesIn(tmp), std::vector<std::string>{}) << c.added;
    }
}

// The editor script itself runs admission-add on the same file while the edit is open. Its message
// and exit status go to a file of their own, as the status of the script says nothing about them.
// The script leaves its text alone, so the edit ends with no changes.
TEST_F(EditTest, TheFileIsHeldAgainstOtherRunsThroughoutTheEdit) {
    const std::string out = dir.root + "/add.out";
    const RunResult r =
        edit(script("adds.sh", "echo 'Late,ab,5,5' | " ADMISSION_ADD_BIN " " + dir.at("cands") + " 2> " +
                                   out + "; echo $? >> " + out + "\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "cands: no changes made\n");
    // The last line is the status of admission-add, the last command of the pipe: it was refused
    // and did not wait.
    EXPECT_EQ(readFile(out), "Candidate file " + dir.at("cands") + " is in use by another run\n1\n");
    EXPECT_EQ(readFile(dir.at("cands")), before);

    // And an edit waits for no run: refused at once, the editor never started.
    const int fd = open(dir.at("cands").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Without LOCK_NB a lock still held by something else would hang the test instead of failing
    // it.
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    writeFile(log, "");
    const RunResult held = edit(script("never.sh", "echo 'Late,ab,5,5' >> \"$1\"\n"));
    close(fd);
    EXPECT_EQ(held.status, 1);
    EXPECT_EQ(held.err, "Candidate file cands is in use by another run\n");
    // Every script from script() writes to the log first, so an empty log means that no editor was
    // started.
    EXPECT_EQ(readFile(log), "");
    EXPECT_EQ(readFile(dir.at("cands")), before);
}

TEST_F(EditTest, FailuresChangeNothingAndLeaveNoTemporary) {
    const std::string fixes = "sed -i 's/,7,6$/,7,7/' \"$1\"\n";
    // The path is needed for an expected message before the script exists, so its name must stay
    // the one handed to script() in the loop.
    const std::string editor = dir.root + "/fails.sh";
    struct Case {
        const char* what;
        std::string body;
        long fileSizeLimit;
        // The message has the generated name of the temporary in its middle, so its start and its
        // end are compared apart.
        std::string errStart;
        std::string errEnd;
    };
    // The link points at cands itself: following it would read the records as if they were the
    // edited text, so it is refused. In the size case the text takes 54 bytes, 18, 17 and 19 for
    // its lines, well below the limit of 200, so the edit succeeds and the failure comes when the
    // new copy of the records is written.
    const Case cases[] = {
        {"the editor fails", "exit 4\n", -1,
         "cands: unchanged: the editor (" + editor + ") ended with status 4\n", ""},
        {"the editor removes the file", "rm \"$1\"\n", -1, tmp + "/", ": No such file or directory\n"},
        {"the editor leaves a link", "rm \"$1\"; ln -s " + dir.at("cands") + " \"$1\"\n", -1, tmp + "/",
         ": Too many levels of symbolic links\n"},
        {"the new file cannot be written", fixes, 200, "cands (new copy): File too large\n", ""},
        // Only root can give a file away.
        {"the editor leaves another user's file", "chown nobody \"$1\"\n", -1, tmp + "/",
         ": Not a regular file of this user's\n"},
    };
    bool skipped = false;
    for (const Case& c : cases) {
        // Without root the chown case cannot be set up. It is passed over here and reported after
        // the loop, so that the other cases still run.
        if (!runningAsRoot() && c.body.starts_with("chown")) {
            skipped = true;
            continue;
        }
        writeFile(log, "");
        RunOptions o;
        o.program = ADMISSION_EDIT_BIN;
        o.env = {"VISUAL=", "EDITOR=" + script("fails.sh", c.body), "TMPDIR=" + tmp};
        o.fileSizeLimit = c.fileSizeLimit;
        const RunResult r = runAdmission(dir, {"cands"}, o);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << c.what << ": " << r.err;
        EXPECT_TRUE(r.err.ends_with(c.errEnd)) << c.what << ": " << r.err;
        EXPECT_EQ(readFile(dir.at("cands")), before) << c.what;
        // The new copy is made for the candidate file and must not stay in its directory after a
        // failure either.
        EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"Places.txt", "cands"})) << c.what;
        EXPECT_EQ(filesIn(tmp), std::vector<std::string>{}) << c.what;
    }
    SKIP_UNLESS(!skipped, "root (to give the edited file away)");
}

// The script climbs from its parent by up to three steps, since shells may stand between it and
// admission-edit; field 4 of /proc/PID/stat is the parent. The kernel cuts the name in comm at 15
// characters, and admission-edit has 14, so it compares whole. The name is tested once more before
// the kill, so that a search that found nothing signals no other process.
TEST_F(EditTest, ASignalThatEndsTheEditRemovesTheTemporary) {
    // The editor finds admission-edit among its parents and ends it.
    const RunResult r = edit(script("kills.sh",
                                    "p=$PPID\n"
                                    "for hop in 1 2 3; do\n"
                                    "  [ \"$(cat /proc/$p/comm)\" = admission-edit ] && break\n"
                                    "  p=$(cut -d' ' -f4 /proc/$p/stat)\n"
                                    "done\n"
                                    "echo 'Late,ab,5,5' >> \"$1\"\n"
                                    "[ \"$(cat /proc/$p/comm)\" = admission-edit ] && kill -TERM $p\n"));
    // The run must end by the signal itself, not with an exit status, although the temporary is
    // cleaned up first.
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_EQ(readFile(dir.at("cands")), before);
    expectTemporaryGone("SIGTERM");
}

TEST_F(EditTest, AnEditorThatWouldGoOnIsEndedWithTheEdit) {
    // The editor ends admission-edit and would write the text once more a
    // moment later, as an editor left running would.
    const RunResult r = edit(script("lingers.sh",
                                    "p=$PPID\n"
                                    "for hop in 1 2 3; do\n"
                                    "  [ \"$(cat /proc/$p/comm)\" = admission-edit ] && break\n"
                                    "  p=$(cut -d' ' -f4 /proc/$p/stat)\n"
                                    "done\n"
                                    "kill -TERM $p\n"
                                    "sleep 1\n"
                                    "echo 'Late,ab,5,5' >> \"$1\" && echo wrote >> " +
                                        log + "\n"));
    EXPECT_EQ(r.signal, SIGTERM);
    // The script sleeps for 1 second before it would write, so after 1.5 seconds a script that was
    // still running would have left its mark in the log.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(readFile(log).find("wrote"), std::string::npos);
    EXPECT_EQ(readFile(dir.at("cands")), before);
    expectTemporaryGone("editor ended");
}

// Finds admission-edit among the editor's parents, as `p`.
const std::string FIND_EDIT =
    "p=$PPID\n"
    "for hop in 1 2 3; do\n"
    "  [ \"$(cat /proc/$p/comm)\" = admission-edit ] && break\n"
    "  p=$(cut -d' ' -f4 /proc/$p/stat)\n"
    "done\n";

// Signal 0 is not delivered; kill just reports whether the process could be signalled. A missing
// or empty pid file counts as not alive, which the cases that start no process rely on. A process
// that has ended but was not yet waited for still counts as alive.
bool alive(const std::string& pidFile) {
    const std::string text = readFileIfAny(pidFile);
    return !text.empty() && kill(static_cast<pid_t>(std::stol(text)), 0) == 0;
}

// The error stream without the line that says what the editor left running.
std::string withoutLeftovers(const std::string& err) {
    // Whether a leftover process is still there when the editor returns can depend on timing or on
    // the case, so tests that are about something else drop this line before comparing. Its
    // wording is still checked, for one process and for several.
    const std::string start = "cands: the editor left ";
    if (!err.starts_with(start)) {
        return err;
    }
    // Without a line break, npos + 1 wraps round to 0: the line is then empty, the check below
    // fails, and the text is returned whole.
    const std::size_t end = err.find('\n');
    const std::string line = err.substr(0, end + 1);
    EXPECT_TRUE(line.ends_with(" running, which were ended: use an editor that waits, such as gvim -f\n") ||
                line.ends_with(" running, which was ended: use an editor that waits, such as gvim -f\n"))
        << line;
    return err.substr(end + 1);
}

// A clean-up that unlinked the text alone would leave the directory behind, since rmdir refuses
// one that still holds files. The last case is harder, as its process can create a new backup
// while the directory is being cleared; that process has to be ended first.
TEST_F(EditTest, WhatAnEditorLeavesBesideTheTextGoesWithIt) {
    const std::string pidFile = dir.root + "/writer";
    struct Case {
        std::string what;
        std::string body;
    };
    const Case cases[] = {
        {"a backup", "cp \"$1\" \"$1~\"\n"},
        {"a swap file and a directory of backups",
         "d=$(dirname \"$1\"); : > \"$d/.$(basename \"$1\").swp\"; mkdir \"$d/backups\"; cp \"$1\" "
         "\"$d/backups/\"\n"},
        {"a process that goes on writing backups",
         "(while :; do cp \"$1\" \"$1~\"; sleep 0.01; done) & echo $! > " + pidFile + "; sleep 0.1\n"},
    };
    for (const Case& c : cases) {
        writeFile(dir.at("cands"), before);
        writeFile(log, "");
        // The added line comes after the body, so each case also shows that the edit is still
        // saved as usual.
        const RunResult r = edit(script("backs.sh", c.body + "echo 'Late,ab,5,5' >> \"$1\"\n"));
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(withoutLeftovers(r.err), "cands: 4 candidates written\n") << c.what;
        EXPECT_EQ(namesIn(dir.at("cands")),
                  (std::vector<std::string>{"Ann Lee", "Bo Hill", "Zed Cole", "Late"}))
            << c.what;
        expectTemporaryGone(c.what);
        EXPECT_FALSE(alive(pidFile)) << c.what;
    }
}

TEST_F(EditTest, WhatTheEditorLeftRunningIsEndedAndTold) {
    // The editor starts a process that leaves its group, or its session,
    // and would add a line later; it waits until that runs, adds a line of
    // its own and returns, as an editor that forks into the background does.
    const std::string pidFile = dir.root + "/left";
    // What the process would do if it were not ended: change the text, and leave a trace in the
    // log that outlasts the temporary.
    const std::string late = "echo 'Late,ab,5,5' >> \"$1\"; echo wrote >> " + log;
    struct Case {
        const char* what;
        std::string start;
        const char* told;
    };
    // The first case counts 2 processes, the shell that setsid started and its sleep; the second
    // has the Python process alone. Each leaves the editor's process group before its pid is
    // written, so signalling that group would miss them.
    const Case cases[] = {
        {"a session of its own",
         "setsid sh -c 'sleep 3 & echo $! > " + pidFile + "; wait; " + late + "' sh \"$1\" &\n",
         "cands: the editor left 2 processes running, which were ended: use an editor that waits, such as "
         "gvim -f\n"},
        {"a group of its own",
         "python3 -c 'import os, sys, time\nos.setpgid(0, 0)\nopen(sys.argv[2], "
         "\"w\").write(str(os.getpid()))\n"
         "time.sleep(3)\nopen(sys.argv[1], \"a\").write(\"Late,ab,5,5\\n\")' \"$1\" " +
             pidFile + " &\n",
         "cands: the editor left 1 process running, which was ended: use an editor that waits, such as gvim "
         "-f\n"},
    };
    for (const Case& c : cases) {
        writeFile(dir.at("cands"), before);
        writeFile(log, "");
        // Emptied because the editor waits until this file has content. A pid from the case before
        // would let it return before the new process has left its group.
        writeFile(pidFile, "");
        const auto start = std::chrono::steady_clock::now();
        const RunResult r = edit(script("forks.sh", c.start + "while [ ! -s " + pidFile +
                                                        " ]; do sleep 0.01; done\n"
                                                        "echo 'Carl Dunn,ab,5,6' >> \"$1\"\n"));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, std::string(c.told) + "cands: 4 candidates written\n") << c.what;
        // The leftover processes sleep for 3 seconds, so an end within 2 shows that they were
        // ended and not waited for.
        EXPECT_LT(took, std::chrono::seconds(2)) << c.what;
        EXPECT_FALSE(alive(pidFile)) << c.what;
        EXPECT_EQ(namesIn(dir.at("cands")),
                  (std::vector<std::string>{"Ann Lee", "Bo Hill", "Zed Cole", "Carl Dunn"}))
            << c.what;
        expectTemporaryGone(c.what);
    }
    // A signal that ends the edit ends such a process too.
    writeFile(dir.at("cands"), before);
    writeFile(log, "");
    writeFile(pidFile, "");
    // The process started here has a session of its own and would write after 1 second. The editor
    // waits for its pid, sends the signal and then sleeps, so it is still there while the edit is
    // being ended.
    const RunResult r =
        edit(script("forks.sh", FIND_EDIT + "setsid sh -c 'echo $$ > " + pidFile + "; sleep 1; " + late +
                                    "' sh \"$1\" &\n"
                                    "while [ ! -s " +
                                    pidFile +
                                    " ]; do sleep 0.01; done\n"
                                    "kill -TERM $p\nsleep 2\n"));
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_FALSE(alive(pidFile));
    // Longer than the 1 second that the process sleeps, so a survivor would have written to the
    // log by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(readFile(log).find("wrote"), std::string::npos);
    EXPECT_EQ(readFile(dir.at("cands")), before);
    expectTemporaryGone("a signal");
}

// strace makes the first call of one kind fail with EIO, so the private directory stays behind and
// its path must be reported. The candidates are still written, or the signal still ends the run,
// as without the failure.
TEST_F(EditTest, APrivateDirectoryThatCannotBeRemovedIsNamed) {
    SKIP_UNLESS(straceWorks(), "strace");
    struct Case {
        std::string what;
        std::string call;  // the first of these fails
        std::string body;
        int signal;
        std::string told;  // before the directory's name
    };
    const Case cases[] = {
        {"the text's unlink", "unlinkat", "echo 'Late,ab,5,5' >> \"$1\"\n", 0,
         "cands: 4 candidates written\n"},
        {"the directory's rmdir", "rmdir", "echo 'Late,ab,5,5' >> \"$1\"\n", 0,
         "cands: 4 candidates written\n"},
        {"the unlink after SIGTERM", "unlinkat", FIND_EDIT + "kill -TERM $p\n", SIGTERM, ""},
        {"the rmdir after SIGTERM", "rmdir", FIND_EDIT + "kill -TERM $p\n", SIGTERM, ""},
    };
    for (const Case& c : cases) {
        writeFile(dir.at("cands"), before);
        // Each case leaves a directory behind on purpose, so tmp is made anew; otherwise the count
        // of one below would fail from the second case on.
        std::filesystem::remove_all(tmp);
        std::filesystem::create_directory(tmp);
        RunOptions o;
        o.program = "/usr/bin/env";
        // env sets the variables and finds strace on the PATH. Without -f strace follows
        // admission-edit alone, so calls made by the editor script do not use up the one failure.
        // Leak detection is off because LeakSanitizer does not work under ptrace.
        const RunResult r =
            runAdmission(dir,
                         {"ASAN_OPTIONS=detect_leaks=0", "VISUAL=", "EDITOR=" + script("ed.sh", c.body),
                          "TMPDIR=" + tmp, "strace", "-qq", "-o", "/dev/null", "-e", "trace=" + c.call, "-e",
                          "inject=" + c.call + ":error=EIO:when=1", ADMISSION_EDIT_BIN, "cands"},
                         o);
        const std::vector<std::string> left = filesIn(tmp);
        // Stops the test here, as left[0] is read next and needs an entry.
        ASSERT_EQ(left.size(), 1u) << c.what;
        EXPECT_EQ(left[0].rfind("admission-edit-", 0), 0u) << c.what;
        // strace ends itself with the signal that ended the program it ran, so the signal seen
        // here is that of admission-edit.
        EXPECT_EQ(r.signal, c.signal) << c.what;
        EXPECT_EQ(r.err, c.told + tmp + "/" + left[0] + ": not removed: Input/output error\n") << c.what;
    }
}

TEST_F(EditTest, SignalsAtRandomMomentsLeaveNothingBehind) {
    // The editor's child goes on rewriting the text and its backup until it
    // is ended; the editor itself changes the text and ends a moment later.
    const std::string pidFile = dir.root + "/writer";
    const std::string editor =
        script("busy.sh",
               "(while :; do cp \"$1\" \"$1.new\" && mv -f \"$1.new\" \"$1\"; cp \"$1\" \"$1~\"; done) &\n"
               "echo $! > " +
                   pidFile +
                   "\n"
                   "echo 'Late,ab,5,5' >> \"$1\"\nsleep 0.2\n");
    std::vector<CandT> edited = candidates();
    edited.push_back(makeCand("Late", "ab", 5, 5));
    // The seed is fixed, so one build draws the same moments each time and a failure can be
    // repeated, as far as timing allows.
    std::mt19937 gen(23);
    // Up to 0.4 seconds, while the editor sleeps for 0.2 near its end, so the signal can fall
    // before, during or after the edit.
    std::uniform_int_distribution<long> moment(0, 400'000);
    int ended = 0;
    for (int round = 0; round < 30; ++round) {
        writeFile(dir.at("cands"), before);
        // The signal may come before the script has noted its child, and a pid from the round
        // before must not be taken for it.
        writeFile(pidFile, "");
        RunOptions o;
        o.program = ADMISSION_EDIT_BIN;
        o.env = {"VISUAL=", "EDITOR=" + editor, "TMPDIR=" + tmp};
        o.killAfterMicros = moment(gen);
        o.killSignal = SIGTERM;
        const RunResult r = runAdmission(dir, {"cands"}, o);
        const std::string at = "SIGTERM after " + std::to_string(o.killAfterMicros) + " us";
        EXPECT_EQ(filesIn(tmp), std::vector<std::string>{}) << at;
        EXPECT_FALSE(alive(pidFile)) << at;
        // The child's copy may undo the editor's line, and the signal may
        // come after the job is done: then it says so last.
        const std::string now = readFile(dir.at("cands"));
        // Both results are right. If the child copies the text, the editor then adds its line and
        // the child renames the older copy over it, Late is gone and the records are the old ones.
        const bool changed = now == recordBytes(edited);
        EXPECT_TRUE(changed || now == before) << at;
        const std::string told = changed ? "cands: 4 candidates written\n" : "cands: no changes made\n";
        if (r.signal == SIGTERM) {
            ++ended;
            const std::string complete = "the job was complete when the signal came: cands was replaced\n";
            // With the file replaced, the run must say that the job was complete; the usual line
            // may stand before it or be missing, depending on when the signal came. With the file
            // as it was, nothing at all or "no changes made" is accepted.
            if (changed) {
                const std::string err = withoutLeftovers(r.err);
                EXPECT_TRUE(err == complete || err == told + complete) << at << ": " << r.err;
            } else {
                const std::string err = withoutLeftovers(r.err);
                EXPECT_TRUE(err.empty() || err == told) << at << ": " << r.err;
            }
        } else {
            EXPECT_EQ(r.status, 0) << at;
            EXPECT_EQ(withoutLeftovers(r.err), told) << at;
        }
    }
    EXPECT_GT(ended, 0);  // the moments do reach the edit
}

// script runs admission-edit on a pseudo-terminal, which carries both streams, so the messages are
// looked for in r.out and not in r.err.
TEST_F(EditTest, TheEditorHasTheTerminalAndGivesItBack) {
    SKIP_UNLESS(fileExists("/usr/bin/script"), "script (util-linux)");
    // The editor reads a line from the terminal, and notes its own process
    // group and the terminal's, and admission-edit's group.
    const std::string editor =
        script("reads.sh", FIND_EDIT +
                               "echo \"$(cut -d' ' -f5,8 /proc/$$/stat) $(cut -d' ' -f5 "
                               "/proc/$p/stat)\" > " +
                               dir.root +
                               "/groups\n"
                               "read line; echo \"$line\" >> \"$1\"\n");
    RunOptions o;
    o.program = "/usr/bin/script";
    o.env = {"VISUAL=", "EDITOR=" + editor, "TMPDIR=" + tmp};
    // A process stopped for reading the terminal from the background would wait without end, so
    // the run gets a limit.
    o.timeoutSeconds = 20;
    // A rejected line, then the answer to "Edit again?", which admission-edit
    // reads from the terminal once it is its own again.
    o.input = "Bad,,5,6\nn\n";
    const RunResult r =
        runAdmission(dir, {"-qec", std::string(ADMISSION_EDIT_BIN) + " cands", "/dev/null"}, o);
    // "n" is no answer, so the question is put again and the end of input quits with 3. The e in
    // -qec makes script pass that status on.
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("cands:4: no options: Bad,,5,6"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cands: unchanged"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(dir.at("cands")), before);
    expectTemporaryGone("at a terminal");
    // Its own group, in the terminal's foreground: not stopped by SIGTTIN.
    std::istringstream groups(readFile(dir.root + "/groups"));
    long editorGroup = 0;
    long foreground = 0;
    long editGroup = 0;
    groups >> editorGroup >> foreground >> editGroup;
    EXPECT_EQ(editorGroup, foreground);
    EXPECT_NE(editorGroup, editGroup);
}

TEST_F(EditTest, ADirectoryThatCannotBeWrittenIsFoundBeforeTheEdit) {
    const std::string editor = script("fixes.sh", "echo 'Late,ab,5,5' >> \"$1\"\n");
    // Candidates are saved through a new file beside the old one, which needs a writable
    // directory. Finding that out after the edit would cost the person the changes.
    chmod(dir.work.c_str(), 0555);
    RunOptions o;
    o.program = ADMISSION_EDIT_BIN;
    o.asNobody = runningAsRoot();  // root would ignore the directory's mode
    o.env = {"VISUAL=", "EDITOR=" + editor, "TMPDIR=" + tmp};
    const RunResult r = runAdmission(dir, {"cands"}, o);
    // Restored before any check, so that the directory can be cleared away whatever the results
    // are.
    chmod(dir.work.c_str(), 0755);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "directory of cands: Permission denied\n");
    // The log does not exist here unless a script ran, hence the reader that accepts a missing
    // file.
    EXPECT_EQ(readFileIfAny(log), "");  // no editor was started
    EXPECT_EQ(readFile(dir.at("cands")), before);
}

TEST_F(EditTest, FilesThatCannotBeEditedAndUsage) {
    const std::string usage = "Usage: " ADMISSION_EDIT_BIN " [--scale MIN,MAX] [--places FILE] CANDFILE\n";
    // Holds a proper candidate line as text, which is not the form of a record file. Both files
    // must be refused before an editor starts.
    writeFile(dir.at("text"), "Ann,ab,5,6\n");
    // The second name contains a line break, so its record would spread over two lines and could
    // not be read back as one.
    writeFile(dir.at("broken"),
              recordBytes({makeCand("Ann", "ab", 5, 6), makeCand("Two\nLines", "ab", 5, 5)}));
    const CommandCase cases[] = {
        {{"missing"}, 1, "missing: No such file or directory\n"},
        {{"text"}, 1, "text: not a file of candidate records\n"},
        {{"broken"},
         1,
         "broken: record 2 (Two\nLines) cannot be written as a candidate line: a line break in the name\n"
         "broken: unchanged: no line can hold the records named above\n"},
        {{}, 2, usage},
        {{"cands", "text"}, 2, usage},
        {{"--scale", "x", "cands"},
         2,
         ADMISSION_EDIT_BIN ": --scale wants MIN,MAX with MIN at most MAX, not 'x'\n"},
    };
    const std::string never = script("never.sh", "echo 'Late,ab,5,5' >> \"$1\"\n");
    for (const CommandCase& c : cases) {
        writeFile(log, "");
        const RunResult r = edit(never, "", c.args);
        // Status 1 is for a file that cannot be edited, 2 for arguments that make no sense.
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(readFile(log), "") << c.err;
    }
    // A name that does not exist must not be created by trying to edit it.
    EXPECT_FALSE(fileExists(dir.at("missing")));
    EXPECT_EQ(readFile(dir.at("text")), "Ann,ab,5,6\n");
    const RunResult help = edit(never, "", {"--help"});
    EXPECT_EQ(help.status, 0);
    // Help that was asked for goes to standard output with status 0; the same usage text after
    // wrong arguments goes to the error stream with status 2.
    EXPECT_EQ(help.out.rfind(usage, 0), 0u);
    const RunResult version = edit(never, "", {"--version"});
    EXPECT_EQ(version.out, "admission-edit " ADMISSION_VERSION "\n");
    EXPECT_EQ(filesIn(tmp), std::vector<std::string>{});
}

}  // namespace
