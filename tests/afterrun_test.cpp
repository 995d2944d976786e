// After the run: the waiting lists, what changed since published results,
// the seats left for a second round, ties at a cut-off, and withdrawals,
// each on a small admission worked out by hand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "changes.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace {

// ab takes two and fills up; cd has no seats; AB repeats ab's code, so
// nobody ever gets it; ef takes one and fills up.
const std::string PLACES = "4\nab,Informatics,2\ncd,Physics,0\nAB,Evening,3\nef,Arts,1\n";

// In rank order: Di 9.5 (cd, no seats), Ann 9 (ab), Gus 8.5 (ef), Bob 8
// (AB is ab: its last seat), Cy 7 (ab full: waits 1st), Fay 6 (ef full:
// waits), Hal 6 (unknown zz, then ab full: waits 2nd; after Fay, who is
// earlier in the file), Eve 5.2 (average 4), Ivy 5 (ab full: waits 3rd).
std::vector<CandT> applicants() {
    // The file is in order of name, which differs from the rank order. Eve shows the weights: 0.2
    // * 10 + 0.8 * 4 = 5.2 puts her 8th, above Ivy, though her average bars her from a seat and
    // from the waiting list.
    return {makeCand("Ann", "ab", 9, 9),       makeCand("Bob", "AB", 8, 8),    makeCand("Cy", "ab", 7, 7),
            makeCand("Di", "cd ab", 9.5, 9.5), makeCand("Eve", "ab", 10, 4),   makeCand("Fay", "ef ab", 6, 6),
            makeCand("Gus", "ef", 8.5, 8.5),   makeCand("Hal", "zz ab", 6, 6), makeCand("Ivy", "AB", 5, 5)};
}

// runAdmission starts whichever program the options name; here it is the one that shows results,
// with the test's directory to work in.
RunResult show(const TempDir& dir, const std::vector<std::string>& args) {
    RunOptions o;
    o.program = ADMISSION_SHOW_BIN;
    return runAdmission(dir, args, o);
}

// Googletest builds a new fixture for each test, so each starts with its own directory and a
// candidate file no run has ranked yet. The run is left to the tests, because some look at the
// state before it. A failed assertion in run() leaves run() alone: the test that called it goes
// on.
struct AfterRun : testing::Test {
    TempDir dir;
    void SetUp() override {
        writeFile(dir.at("Places.txt"), PLACES);
        writeFile(dir.at("cands"), recordBytes(applicants()));
    }
    void run() const { ASSERT_EQ(runAdmission(dir, {"cands"}).status, 0); }
};

TEST_F(AfterRun, WaitingListsAreThoseAFullPlaceRefusedInRankOrder) {
    // Position counts within one place, rank over the whole file, so the ranks have gaps. Rank 8
    // is missing because Eve's average is below 5, and rank 1 because Di was refused by a place
    // without seats, which is not a full one.
    const std::string csv =
        "code,place,position,rank,name,final\r\n"
        "ab,Informatics,1,5,Cy,7\r\n"
        "ab,Informatics,2,7,Hal,6\r\n"
        "ab,Informatics,3,9,Ivy,5\r\n"
        "ef,Arts,1,6,Fay,6\r\n";
    // The text gives scores with two decimals and pads names to 60, where the CSV above writes the
    // shortest form, 7 for 7.00, and ends its lines with CRLF.
    const auto line = [](int position, int rank, const char* name, const char* fin) {
        return "  " + std::to_string(position) + ". rank " + std::to_string(rank) + "  " + padded(name, 60) +
               " fin=" + fin + "\n";
    };
    const std::string text = "ab Informatics: seats 2, admitted 2, waiting 3\n" + line(1, 5, "Cy", " 7.00") +
                             line(2, 7, "Hal", " 6.00") + line(3, 9, "Ivy", " 5.00") +
                             "\ncd Physics: seats 0, admitted 0, waiting 0\n"
                             "\nAB Evening: seats 3, admitted 0, waiting 0\n"
                             "\nef Arts: seats 1, admitted 1, waiting 1\n" +
                             line(1, 6, "Fay", " 6.00");
    // Before the run a preview, after it the run's own outcome: the same.
    for (const bool ran : {false, true}) {
        // The preview has to come first, as nothing undoes a run. The run also puts cands in rank
        // order; Fay and Hal, equal at 6, keep their order through it, and so the lists stay the
        // same.
        if (ran) {
            run();
        }
        const RunResult c = show(dir, {"--waiting", "--csv", "cands"});
        EXPECT_EQ(c.status, 0) << c.err;
        EXPECT_EQ(c.err, "");
        EXPECT_EQ(c.out, csv) << ran;
        const RunResult t = show(dir, {"--waiting", "cands"});
        EXPECT_EQ(t.status, 0) << t.err;
        EXPECT_EQ(t.out, text) << ran;
    }
    // The second pass of the loop above has run the program, so both result files exist here. The
    // message works out the name to give, cands, from the name it was given.
    for (const char* result : {"cands.ok", "cands.ko"}) {
        const RunResult r = show(dir, {"--waiting", result});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(result) +
                             ": a result file holds no waiting list: give cands, the candidate file, for the "
                             "lists a run of it gives\n");
    }
}

// A result file given where the candidate file is wanted would be ranked
// or changed as if it were one: every program that would do so refuses it,
// naming the file to give, and changes nothing.
TEST_F(AfterRun, AResultFileIsRefusedWhereTheCandidateFileIsWanted) {
    // Without this run there would be no result files to refuse. The listing and the bytes of
    // cands.ok are taken after it, as the state that the refused commands must leave.
    run();
    const std::vector<std::string> before = filesIn(dir.work);
    const std::string ok = readFile(dir.at("cands.ok"));
    const std::string rank =
        "a result file is no file of candidates to rank: give cands, the candidate file, for what "
        "a run of it gives\n";
    const std::string kept =
        " is a result file of a run, which the next run replaces: give cands, the candidate file\n";
    // The two wordings follow what the program would do with the file: one that shows results
    // would rank it, one that changes records would edit something the next run overwrites. The
    // latter put their own name before the message.
    const struct {
        const char* program;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {ADMISSION_SHOW_BIN, {"--why", "cands.ok"}, "cands.ok: " + rank},
        {ADMISSION_SHOW_BIN, {"--why", "--csv", "cands.ko"}, "cands.ko: " + rank},
        {ADMISSION_SHOW_BIN, {"--html", "cands.ok"}, "cands.ok: " + rank},
        {ADMISSION_ADD_BIN, {"cands.ok", "-"}, std::string(ADMISSION_ADD_BIN) + ": cands.ok" + kept},
        {ADMISSION_EDIT_BIN, {"cands.ko"}, std::string(ADMISSION_EDIT_BIN) + ": cands.ko" + kept},
        {ADMISSION_WITHDRAW_BIN,
         {"cands.ok", "1"},
         std::string(ADMISSION_WITHDRAW_BIN) + ": cands.ok" + kept},
    };
    for (const auto& c : cases) {
        RunOptions o;
        o.program = c.program;
        // Each case gets this line, though it matters to the add program, which reads candidates
        // from its input. Were its refusal to come too late, Zed would turn up in cands.ok and the
        // comparison of bytes below would fail.
        o.input = "Zed,ab,9,9\n";
        const RunResult r = runAdmission(dir, c.args, o);
        EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.out, "") << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
        EXPECT_EQ(filesIn(dir.work), before) << c.args[1];
        EXPECT_EQ(readFile(dir.at("cands.ok")), ok) << c.args[1];
    }
}

TEST_F(AfterRun, TheSeatsLeftAreASecondRoundsPlacesFile) {
    // gh keeps two of its three seats, AB all three (but no run gives them
    // to anybody). Kim and Lu lost at full places and name gh later; Mo
    // names it first but her average is below 5.
    // Law's seats are below 0: none are left.
    writeFile(dir.at("Places.txt"),
              "6\nab,Informatics,2\ncd,Physics,0\nAB,Evening,3\nef,Arts,1\n"
              "gh,Geology,3\nij,Law,-1\n");
    std::vector<CandT> recs = applicants();
    for (const CandT& c : {makeCand("Jo", "gh", 7.5, 7.5), makeCand("Kim", "ab gh", 6.5, 6.5),
                           makeCand("Lu", "ef gh", 5.5, 5.5), makeCand("Mo", "gh", 9, 4)}) {
        recs.push_back(c);
    }
    writeFile(dir.at("cands"), recordBytes(recs));
    // gh has three seats and Jo takes one, so two are left. The output has the form of a places
    // file, the number of places first, which lets it be written as Places.txt for round two
    // without any change.
    const std::string left = "1\ngh,Geology,2\n";
    const RunResult preview = show(dir, {"--seats-left", "cands"});
    EXPECT_EQ(preview.status, 0);
    EXPECT_EQ(preview.err, "");
    EXPECT_EQ(preview.out, left);
    run();
    // After a run the seats can be counted from the candidate file or from the successful file,
    // and both must give what the preview gave.
    for (const char* file : {"cands", "cands.ok"}) {
        const RunResult r = show(dir, {"--seats-left", file});
        EXPECT_EQ(r.status, 0) << file;
        EXPECT_EQ(r.err, "") << file;
        EXPECT_EQ(r.out, left) << file;
    }
    // The second round: the refused, on the places left.
    TempDir round2;
    writeFile(round2.at("Places.txt"), left);
    // cands.ko has to keep the options as the candidates gave them. Kim's are ab gh: ab is not
    // among the places left, so it is skipped as unknown and gh becomes her first known option. In
    // the same way Lu passes over ef.
    writeFile(round2.at("cands"), readFile(dir.at("cands.ko")));
    const RunResult second = runAdmission(round2, {"cands"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(namesIn(round2.at("cands.ok")), (std::vector<std::string>{"Kim", "Lu"}));
    // Of the 13 candidates the first round admits Ann, Bob, Gus and Jo and refuses nine. Kim and
    // Lu now take the two seats, and seven remain. Mo is still among them, since a free seat does
    // not make up for an average of 4.
    EXPECT_EQ(namesIn(round2.at("cands.ko")).size(), namesIn(dir.at("cands.ko")).size() - 2);
}

TEST(Ties, ATieAtTheCutOffIsToldWhereverPeopleLook) {
    // Ann and Cy share the final score 7; ab has one seat, which goes to
    // Ann, earlier in the file.
    TempDir dir;
    // Bob, at 8, outranks the tied pair and stands between them in the file. The run therefore
    // moves Ann from record 1 to record 2, while Cy is record 3 before and after; the notes below
    // rely on that.
    writeFile(dir.at("Places.txt"), "2\nab,Informatics,1\ncd,Physics,5\n");
    writeFile(dir.at("cands"), recordBytes({makeCand("Ann", "ab", 7, 7), makeCand("Bob", "cd", 8, 8),
                                            makeCand("Cy", "ab", 7, 7)}));
    const std::string tie = "; tied with the last admitted, who is earlier in the file";
    const RunResult why = show(dir, {"--why", "cands"});
    ASSERT_EQ(why.status, 0);
    // Once, on the last line, which is Cy's.
    EXPECT_EQ(why.out.find(tie), why.out.rfind(tie));
    // The search starts at size() - 2 to step over the newline that ends the output, so it finds
    // the one before the last line. One further is where that line starts, and Cy's entry must be
    // there.
    EXPECT_EQ(why.out.rfind('\n', why.out.size() - 2) + 1, why.out.find("3.Cy"));
    EXPECT_TRUE(why.out.ends_with("(cut-off 7.00)" + tie + "\n")) << why.out;
    const std::vector<std::vector<std::string>> rows = parseCsv(show(dir, {"--why", "--csv", "cands"}).out);
    // A header and three candidates. The last column is the tie mark, which the refused one of the
    // pair carries; Ann, who got the seat, has it empty.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].back(), "tied");
    for (std::size_t r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r].back(), rows[r][1] == "Cy" ? "yes" : "") << rows[r][1];
    }
    const auto note = [](int last) {
        return "cands:3: note: tied with record " + std::to_string(last) +
               ", the last admitted to ab Informatics, at the final score 7.00: equal scores are taken in "
               "file order, so record 3 is refused\n";
    };
    struct Case {
        std::vector<std::string> args;
        bool ranked;  // after the run, Ann is record 2
        int status;
        std::string out;
        std::string err;
    };
    // The order matters: the cases share one directory, and the one that needs the unranked file
    // comes before those that need a run. With the scale 0 to 7.5 only Bob's two scores of 8 fall
    // outside, and he is record 1 once the file is ranked.
    const Case cases[] = {
        {{"--check", "cands"}, false, 0, note(1), "3 records checked with Places.txt: 0 findings\n"},
        {{"--check", "cands"}, true, 0, note(2), "3 records checked with Places.txt: 0 findings\n"},
        // Findings alone set the status; the note is no finding.
        {{"--check", "--scale", "0,7.5", "cands"},
         true,
         3,
         "cands:1: warning: the bac score 8 is outside 0 to 7.5\n"
         "cands:1: warning: the average score 8 is outside 0 to 7.5\n" +
             note(2),
         "3 records checked with Places.txt: 2 findings\n"},
        {{"--check", "--max-records", "2", "cands"},
         true,
         3,
         "cands: warning: 3 candidates, more than the 2 a run ranks\n"
         "cands: note: ties at the cut-offs were not looked at: more records than a run ranks\n",
         "3 records checked with Places.txt: 1 finding\n"},
    };
    for (const Case& c : cases) {
        // cands.ok exists once a run has been made, so it serves as the mark that keeps later
        // cases from running the program again.
        if (c.ranked && !fileExists(dir.at("cands.ok"))) {
            ASSERT_EQ(runAdmission(dir, {"cands"}).status, 0);
        }
        const RunResult r = show(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1];
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(AfterRun, ChangesSincePublishedResultsOfEachKind) {
    run();
    // A copy under another name, because the next run replaces cands.ok and the comparison needs
    // the earlier one.
    writeFile(dir.at("published.ok"), readFile(dir.at("cands.ok")));
    // Ann is withdrawn; Gus's options and bac are corrected (he is the same
    // person); Zed comes late, ranks first and takes a seat of ab.
    std::vector<CandT> now;
    for (CandT c : parseRecords(readFile(dir.at("cands")))) {
        if (std::string(c.name) == "Ann") {
            continue;
        }
        if (std::string(c.name) == "Gus") {
            // His final becomes 0.2 * 8.6 + 0.8 * 8.5 = 8.52. He now asks for AB first, which is
            // ab, and so leaves the seat at ef that Fay then gets.
            c = makeCand("Gus", "AB ef", 8.6, 8.5);
        }
        now.push_back(c);
    }
    // Last in the file but first in rank with 10. Zed and Gus fill ab, so Bob at 8 loses the seat
    // he had, and the cut-off in his line is Gus's 8.52.
    now.push_back(makeCand("Zed", "ab", 10, 10));
    writeFile(dir.at("cands"), recordBytes(now));
    const auto line = [](const char* change, const char* rank, const char* name, const char* fin,
                         const std::string& words) {
        return padded(change, 8) + " " + rank + padded(name, 60) + " fin=" + fin + " " + words + "\n";
    };
    // Those still in the file come in rank order, those gone after them without a rank. Di at rank
    // 2 and Cy at rank 5 have no line: they had no seat before and have none now.
    const std::string text =
        line("admitted", "1.", "Zed", "10.00", "admitted: ab Informatics") +
        line("moved", "3.", "Gus", " 8.52", "was ef Arts; admitted: ab Informatics") +
        line("lost", "4.", "Bob", " 8.00",
             "was ab Informatics; refused: first known option ab Informatics was full (cut-off 8.52)") +
        line("admitted", "6.", "Fay", " 6.00", "admitted: ef Arts") +
        line("gone", "  ", "Ann", " 9.00", "was ab Informatics; no longer a candidate");
    const std::string count = "5 changes: 2 admitted, 1 lost, 1 moved, 1 gone\n";
    const RunResult t = show(dir, {"--changes", "published.ok", "cands"});
    // Status 4 tells a script that something changed; the same command gives 0 at the end of this
    // test, where nothing did.
    EXPECT_EQ(t.status, 4);
    EXPECT_EQ(t.out, text);
    EXPECT_EQ(t.err, count);
    const RunResult c = show(dir, {"--changes", "--csv", "published.ok", "cands"});
    EXPECT_EQ(c.status, 4);
    EXPECT_EQ(c.err, count);
    EXPECT_EQ(c.out,
              "change,rank,name,final,code_before,place_before,code_now,place_now\r\n"
              "admitted,1,Zed,10,,,ab,Informatics\r\n"
              "moved,3,Gus,8.52,ef,Arts,ab,Informatics\r\n"
              "lost,4,Bob,8,ab,Informatics,,\r\n"
              "admitted,6,Fay,6,,,ef,Arts\r\n"
              "gone,,Ann,9,ab,Informatics,,\r\n");
    // After the run, its successful file as it stands tells the same
    // admitted and moved; one no longer in it may have been refused, so he
    // is lost there too.
    run();
    const RunResult ok = show(dir, {"--changes", "published.ok", "cands.ok"});
    EXPECT_EQ(ok.status, 4);
    // The ranks are now places within cands.ok, so Gus is 2nd and Fay 3rd, where the candidate
    // file had them 3rd and 6th. Ann and Bob look alike from here: a file of the admitted cannot
    // tell a withdrawn candidate from a refused one.
    EXPECT_EQ(
        ok.out,
        line("admitted", "1.", "Zed", "10.00", "admitted: ab Informatics") +
            line("moved", "2.", "Gus", " 8.52", "was ef Arts; admitted: ab Informatics") +
            line("admitted", "3.", "Fay", " 6.00", "admitted: ef Arts") +
            line("lost", "  ", "Ann", " 9.00", "was ab Informatics; not among the admitted of cands.ok") +
            line("lost", "  ", "Bob", " 8.00", "was ab Informatics; not among the admitted of cands.ok"));
    EXPECT_EQ(ok.err, "5 changes: 2 admitted, 2 lost, 1 moved, 0 gone\n");
    // Nothing changed: status 0.
    const RunResult same = show(dir, {"--changes", "cands.ok", "cands"});
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "");
    EXPECT_EQ(same.err, "0 changes: 0 admitted, 0 lost, 0 moved, 0 gone\n");
}

TEST_F(AfterRun, ChangesRefuseWhatIsNoEarlierSuccessfulFile) {
    run();
    // The run has ranked Di first, and her options are cd ab. A successful file holds one code per
    // record, the place won, so two codes give away a file of candidates.
    const std::string notOk =
        "cands: record 1 holds no single known place code, so this is no successful file of a run\n";
    const CommandCase cases[] = {
        {{"--changes", "cands", "cands"}, 1, notOk},
        {{"--changes", "missing.ok", "cands"}, 1, "missing.ok: No such file or directory\n"},
        {{"--changes", "cands.ok", "cands.ko"},
         2,
         "cands.ko: the unsuccessful candidates hold no place: give cands.ok, or cands for what a run of it "
         "gives\n"},
    };
    for (const CommandCase& c : cases) {
        const RunResult r = show(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--changes", "cands.ok"}, {"--changes", "cands.ok", "cands", "cands"}}) {
        const RunResult r = show(dir, args);
        EXPECT_EQ(r.status, 2);
        // A search from the back limited to position 0 succeeds there or not at all, so this asks
        // whether the message starts with these words. The rest of the usage text is left
        // unchecked.
        EXPECT_EQ(r.err.rfind(ADMISSION_SHOW_BIN ": --changes takes two files: the earlier successful file, "
                                                 "then the file\nUsage: ",
                              0),
                  0u)
            << r.err;
    }
}

TEST(Changes, ANameHeldTwiceIsMatchedByItsScoresFirstThenInFileOrder) {
    // This test calls findChanges directly, without running a program, so the records can be put
    // in whatever order a case needs.
    const PlacesT places = placesFrom("2\nab,Informatics,5\nef,Arts,5\n");
    const std::vector<CandT> before = {makeCand("Sam", "ab", 7, 7), makeCand("Sam", "ef", 6, 6),
                                       makeCand("Uma", "ab", 5, 5)};
    struct Case {
        const char* what;
        std::vector<CandT> now;  // a successful file as it stands
        std::vector<ChangeKindT> kinds;
        std::vector<std::size_t> records;  // of `before`, per change
    };
    // In the first case, pairing the Sams by file order alone would report two moves that did not
    // happen. In the second, the Sam at 7 finds himself by his scores, and the other is paired
    // with the Sam left over, record 1, who had ef and now has ab. Uma's corrected bac changes
    // nothing, as she keeps her place. In the third, both earlier Sams are taken, so one is new
    // and points to NOBODY.
    const Case cases[] = {
        {"the same two in the other order: nothing changed",
         {makeCand("Uma", "ab", 5, 5), makeCand("Sam", "ef", 6, 6), makeCand("Sam", "ab", 7, 7)},
         {},
         {}},
        {"one Sam's score corrected: matched by name to the one left",
         {makeCand("Sam", "ab", 6.5, 6), makeCand("Sam", "ab", 7, 7), makeCand("Uma", "ab", 5.5, 5)},
         {CHANGE_MOVED},
         {1}},
        {"a third Sam is new",
         {makeCand("Sam", "ab", 7, 7), makeCand("Sam", "ef", 6, 6), makeCand("Sam", "ef", 6, 6),
          makeCand("Uma", "ab", 5, 5)},
         {CHANGE_ADMITTED},
         {NOBODY}},
    };
    for (const Case& c : cases) {
        const NowT now{c.now, nullptr, "now.ok"};
        const std::vector<ChangeT> changes = findChanges(before, now, places);
        std::vector<ChangeKindT> kinds;
        std::vector<std::size_t> records;
        for (const ChangeT& ch : changes) {
            kinds.push_back(ch.kind);
            records.push_back(ch.before);
        }
        EXPECT_EQ(kinds, c.kinds) << c.what;
        EXPECT_EQ(records, c.records) << c.what;
    }
}

RunResult withdraw(const TempDir& dir, const std::vector<std::string>& args) {
    RunOptions o;
    o.program = ADMISSION_WITHDRAW_BIN;
    return runAdmission(dir, args, o);
}

// Name, outcome, code and reason of every --why row but those of `skip`.
std::vector<std::string> outcomesBut(const std::string& whyCsv, const std::vector<std::string>& skip) {
    // The rank is not among the fields kept, because a withdrawal moves those below up by one:
    // with Ann gone, Hal is 6th instead of 7th though his outcome is the same. The header row
    // passes through too, equally on both sides of a comparison.
    std::vector<std::string> rows;
    for (const std::vector<std::string>& f : parseCsv(whyCsv)) {
        if (std::find(skip.begin(), skip.end(), f[1]) == skip.end()) {
            rows.push_back(f[1] + "," + f[3] + "," + f[4] + "," + f[6]);
        }
    }
    return rows;
}

TEST_F(AfterRun, WithdrawingAnAdmittedCandidateAdmitsTheFirstWaitingAndNothingElse) {
    run();
    writeFile(dir.at("published.ok"), readFile(dir.at("cands.ok")));
    // Taken after the run, so the records are in rank order and Ann is record 2. The reasons are
    // kept as well, to compare the untouched candidates later.
    const std::string before = readFile(dir.at("cands"));
    const std::string why = show(dir, {"--why", "--csv", "cands"}).out;
    // Ann ranks 2nd and has a seat of ab, where Cy waits first.
    const RunResult w = withdraw(dir, {"cands", "2=Ann"});
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.out, "");
    EXPECT_EQ(w.err,
              "cands: record 2 withdrawn: Ann (kept in cands.withdrawn)\n"
              "cands: cands.ok and cands.ko are out of date until the next run\n");
    // The records have a fixed size and are numbered from 1, so record 2 is the bytes from
    // sizeof(CandT) to twice that. Those bytes must be in the withdrawn file unchanged, and cands
    // must be what stands before and after them.
    EXPECT_EQ(readFile(dir.at("cands.withdrawn")), before.substr(sizeof(CandT), sizeof(CandT)));
    EXPECT_EQ(readFile(dir.at("cands")), before.substr(0, sizeof(CandT)) + before.substr(2 * sizeof(CandT)));
    run();
    const RunResult changes = show(dir, {"--changes", "published.ok", "cands"});
    EXPECT_EQ(changes.status, 4);
    // With Ann gone the order is Di, Gus, Bob, Cy, which makes Cy 4th. Bob keeps his seat at ab
    // and Cy takes the one set free.
    EXPECT_EQ(changes.out, padded("admitted", 8) + " 4." + padded("Cy", 60) +
                               " fin= 7.00 admitted: ab Informatics\n" + padded("gone", 8) + "   " +
                               padded("Ann", 60) + " fin= 9.00 was ab Informatics; no longer a candidate\n");
    EXPECT_EQ(changes.err, "2 changes: 1 admitted, 0 lost, 0 moved, 1 gone\n");
    EXPECT_EQ(outcomesBut(show(dir, {"--why", "--csv", "cands"}).out, {"Ann", "Cy"}),
              outcomesBut(why, {"Ann", "Cy"}));
    // Nothing is lost: the lines of the withdrawn enter them again.
    const RunResult lines = show(dir, {"--lines", "cands.withdrawn"});
    ASSERT_EQ(lines.status, 0);
    RunOptions add;
    add.program = ADMISSION_ADD_BIN;
    add.input = lines.out;
    ASSERT_EQ(runAdmission(dir, {"cands"}, add).status, 0);
    // The record comes back through text, so this also checks that the lines carry names, options
    // and scores without loss. Both sides are sorted, since where an added record is put does not
    // matter here.
    EXPECT_EQ(sortedRecords(readFile(dir.at("cands"))), sortedRecords(before));
}

TEST_F(AfterRun, AWithdrawalThatIsRefusedChangesNothing) {
    std::vector<CandT> recs = applicants();
    // The two Sams become records 10 and 11. No run is made in this test, so the numbers follow
    // the order of applicants(): Ann is 1 and Bob is 2.
    recs.push_back(makeCand("Sam", "ab", 4, 4));
    recs.push_back(makeCand("Sam", "ef", 3, 3));
    const std::string bytes = recordBytes(recs);
    writeFile(dir.at("cands"), bytes);
    const std::string usage = "Usage: " ADMISSION_WITHDRAW_BIN
                              " CANDFILE N[=NAME]...\n"
                              "       " ADMISSION_WITHDRAW_BIN " [--name NAME]... CANDFILE [N[=NAME]...]\n";
    // A number given with a name is checked against the record, which catches a number noted
    // before a run reordered the file: 2=Ann would be right in the ranked file but finds Bob here.
    // The statuses tell the reasons apart: 3 for a request that does not fit the records, 1 for a
    // file that cannot be opened, 2 for a wrong command line.
    const CommandCase cases[] = {
        {{"--name", "Sam", "cands"},
         3,
         "cands: 2 records hold the name Sam, 10 and 11: give the one meant as N=NAME\ncands: nothing "
         "withdrawn\n"},
        {{"cands", "2=Ann"}, 3, "cands: record 2 holds Bob, not Ann\ncands: nothing withdrawn\n"},
        {{"cands", "1", "1=Ann"}, 3, "cands: record 1 given twice\ncands: nothing withdrawn\n"},
        {{"cands", "12"},
         3,
         "cands: no record 12: the records are numbered 1 to 11\ncands: nothing withdrawn\n"},
        {{"missing", "1"}, 1, "missing: No such file or directory\n"},
        {{"cands"}, 2, usage},
        {{"cands", "Ann"},
         2,
         ADMISSION_WITHDRAW_BIN ": 'Ann' is no record number: give N or N=NAME\n" + usage},
        {{"--nmae", "Ann", "cands"},
         2,
         ADMISSION_WITHDRAW_BIN ": unrecognized option '--nmae'\nTry '" ADMISSION_WITHDRAW_BIN
                                " --help' for more information.\n"},
    };
    for (const CommandCase& c : cases) {
        const RunResult r = withdraw(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(readFile(dir.at("cands")), bytes) << c.err;
        // A refused withdrawal must not even create the file of the withdrawn, since that would
        // look as if somebody had been taken out.
        EXPECT_FALSE(fileExists(dir.at("cands.withdrawn"))) << c.err;
    }
    // The test plays the other run by holding the lock itself. A flock belongs to the opened file,
    // so the program's own opening of cands conflicts with it. LOCK_NB makes the test fail rather
    // than hang if the lock is taken, and O_CLOEXEC keeps the started program from inheriting this
    // descriptor. Closing it gives the lock up.
    const int fd = open(dir.at("cands").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const RunResult held = withdraw(dir, {"cands", "1=Ann"});
    close(fd);
    EXPECT_EQ(held.status, 1);
    EXPECT_EQ(held.err, "Candidate file cands is in use by another run\n");
    EXPECT_EQ(readFile(dir.at("cands")), bytes);
    const RunResult help = withdraw(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    // Help that was asked for goes to standard output with status 0, while the same usage text
    // after a mistake, above, goes to standard error with status 2.
    EXPECT_EQ(help.out.rfind(usage, 0), 0u);
    const RunResult version = withdraw(dir, {"--version"});
    EXPECT_EQ(version.out, "admission-withdraw " ADMISSION_VERSION "\n");
}

}  // namespace
