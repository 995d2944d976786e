// The candidate line "name,options,bac,avg": its scan into a record, why a
// line gives no candidate, a record written back as a line, and the option
// codes of a record split at blanks.
#include "candidateline.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "helpers.hpp"
#include "table.hpp"

namespace {

// Copies at most `room` - 1 characters and terminates them.
void copyCut(char* to, std::size_t room, const char* from) {
    const std::size_t len = strnlen(from, room - 1);
    std::memcpy(to, from, len);
    to[len] = '\0';
}

bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

const char* const ALL_MISSING = "options, bac and average score missing";

// The reasons a text field gives no candidate, and the bytes it may hold.
struct TextRuleT {
    const char* empty;
    const char* lineBreak;
    std::size_t limit;
    const char* tooLong;
};
const TextRuleT NAME_RULE = {"no name", "a line break in the name", NAME_CHARS, "name longer than 60 bytes"};
const TextRuleT OPT_RULE = {"no options", "a line break in the options", OPT_CHARS,
                            "options longer than 20 bytes"};

// The reasons a score gives no candidate.
struct ScoreRuleT {
    const char* missing;
    const char* noNumber;
};
const ScoreRuleT BAC_RULE = {"bac score missing", "bac score is no number"};
const ScoreRuleT AVG_RULE = {"average score missing", "average score is no number"};

const char* textRejection(std::string_view text, const TextRuleT& rule) {
    if (text.empty()) {
        return rule.empty;
    }
    if (std::any_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; })) {
        return rule.lineBreak;
    }
    return text.size() > rule.limit ? rule.tooLong : nullptr;
}

const char* scoreRejection(const ScoreGivenT& score, const ScoreRuleT& rule) {
    if (score.read) {
        return nullptr;
    }
    return score.blank ? rule.missing : rule.noNumber;
}

}  // namespace

bool scanCandidate(const std::string& line, CandT& rec) {
    ScanT ignored;
    return scanCandidate(line, rec, ignored);
}

namespace {

// The record of a scan that got `values` of the four: the texts stored cut
// to their fields, final set when the line gives a candidate.
bool storeScanned(const char* name, const char* opt, int values, CandT& rec) {
    copyCut(rec.name, sizeof rec.name, name);
    copyCut(rec.opt, sizeof rec.opt, opt);
    // A cut name could merge two candidates and a cut list split a code.
    if (values != 4 || std::strlen(name) > NAME_CHARS || std::strlen(opt) > OPT_CHARS) {
        return false;
    }
    rec.final = finalScore(rec.bac, rec.avg);
    return true;
}

}  // namespace

bool scanCandidate(const std::string& line, CandT& rec, ScanT& scan) {
    scan = ScanT{};
    // Every byte zero, padding included; all-zero bits are 0.0 in IEEE 754.
    // cppcheck-suppress memsetClassFloat
    std::memset(&rec, 0, sizeof rec);
    // As long as the line, so the scan cannot overrun them whatever it holds.
    std::vector<char> name(line.size() + 1, '\0');
    std::vector<char> opt(line.size() + 1, '\0');
    // The line's meaning is defined by this very scan, edge cases and all;
    // the %n only note where each field ends and consume nothing.
    // cppcheck-suppress invalidscanf
    const int got = std::sscanf(  // NOLINT(cert-err34-c)
        line.c_str(), "%[^,]%n%*c%[^,]%n%*c%lf%n%*c%lf%n%*c", name.data(), &scan.nameEnd, opt.data(),
        &scan.optEnd, &rec.bac, &scan.bacEnd, &rec.avg, &scan.avgEnd);
    scan.values = got < 0 ? 0 : got;
    scan.nameLen = scan.nameEnd < 0 ? 0 : static_cast<std::size_t>(scan.nameEnd);
    scan.optLen = scan.optEnd < 0 ? 0 : static_cast<std::size_t>(scan.optEnd - scan.nameEnd - 1);
    return storeScanned(name.data(), opt.data(), scan.values, rec);
}

namespace {

// The quoted field that begins at `from`, if it is one: its text, and the
// offset just past its closing quote.
bool quotedAt(const std::string& line, std::size_t from, std::string& text, std::size_t& end) {
    if (from >= line.size() || line[from] != '"') {
        return false;
    }
    text.clear();
    for (std::size_t i = from + 1; i < line.size(); ++i) {
        if (line[i] != '"') {
            text.push_back(line[i]);
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
            text.push_back('"');
            ++i;
        } else {
            end = i + 1;
            return end == line.size() || line[end] == ',' || line[end] == '\n';
        }
    }
    return false;
}

// A field the entry reads with %[^,]: everything from `from` up to the next
// comma; its end is that comma, or the end of the line.
std::string unquotedAt(const std::string& line, std::size_t from, std::size_t& end) {
    end = std::min(line.find(',', from), line.size());
    return line.substr(from, end - from);
}

}  // namespace

bool scanCandidateLine(const std::string& line, CandT& rec, ScanT& scan) {
    std::string name;
    std::string opt;
    std::size_t nameEnd = 0;
    std::size_t optEnd = 0;
    const bool nameQuoted = quotedAt(line, 0, name, nameEnd);
    if (!nameQuoted) {
        name = unquotedAt(line, 0, nameEnd);
    }
    const bool optQuoted = nameEnd < line.size() && quotedAt(line, nameEnd + 1, opt, optEnd);
    if (!nameQuoted && !optQuoted) {
        return scanCandidate(line, rec, scan);
    }
    scan = ScanT{};
    // cppcheck-suppress memsetClassFloat
    std::memset(&rec, 0, sizeof rec);
    // Each step as the entry's format takes it: a field of at least one
    // character, then one character skipped, whatever it is.
    if (!name.empty()) {
        scan.values = 1;
        scan.nameEnd = static_cast<int>(nameEnd);
        scan.nameLen = name.size();
        if (nameEnd < line.size() && !optQuoted) {
            opt = unquotedAt(line, nameEnd + 1, optEnd);
        }
    }
    if (scan.values == 1 && !opt.empty()) {
        scan.values = 2;
        scan.optEnd = static_cast<int>(optEnd);
        scan.optLen = opt.size();
    }
    if (scan.values == 2 && optEnd < line.size()) {
        const std::size_t at = optEnd + 1;
        int bacEnd = -1;
        int avgEnd = -1;
        // cppcheck-suppress invalidscanf
        const int got = std::sscanf(  // NOLINT(cert-err34-c)
            line.c_str() + at, "%lf%n%*c%lf%n%*c", &rec.bac, &bacEnd, &rec.avg, &avgEnd);
        scan.values += got < 0 ? 0 : got;
        scan.bacEnd = bacEnd < 0 ? -1 : static_cast<int>(at) + bacEnd;
        scan.avgEnd = avgEnd < 0 ? -1 : static_cast<int>(at) + avgEnd;
    }
    return storeScanned(name.c_str(), opt.c_str(), scan.values, rec);
}

bool isEndMark(const std::string& line) { return !line.empty() && line[0] == '@'; }

bool spaceFrom(const std::string& s, std::size_t from) {
    for (std::size_t i = from; i < s.size(); ++i) {
        if (std::isspace(static_cast<unsigned char>(s[i])) == 0) {
            return false;
        }
    }
    return true;
}

const char* lineRejection(const std::string& line, const ScanT& scan) {
    if (scan.values == 0) {
        return NAME_RULE.empty;
    }
    // Nothing but the line's end after a field: no comma follows it.
    if (spaceFrom(line, static_cast<std::size_t>(scan.nameEnd))) {
        return ALL_MISSING;
    }
    if (scan.nameLen > NAME_CHARS) {
        return NAME_RULE.tooLong;
    }
    const auto optStart = static_cast<std::size_t>(scan.nameEnd) + 1;
    if (scan.values == 1) {
        return spaceFrom(line, optStart) ? ALL_MISSING : OPT_RULE.empty;
    }
    if (spaceFrom(line, static_cast<std::size_t>(scan.optEnd))) {
        return spaceFrom(line, optStart) ? ALL_MISSING : "bac and average score missing";
    }
    if (scan.optLen > OPT_CHARS) {
        return OPT_RULE.tooLong;
    }
    if (scan.values == 2) {
        return spaceFrom(line, static_cast<std::size_t>(scan.optEnd) + 1) ? BAC_RULE.missing
                                                                          : BAC_RULE.noNumber;
    }
    // The character after the bac score is skipped, whatever it is: a blank
    // there leaves the comma to the average score.
    const auto bacEnd = static_cast<std::size_t>(scan.bacEnd);
    if (bacEnd < line.size() && isBlank(line[bacEnd])) {
        const std::size_t next = line.find_first_not_of(" \t", bacEnd);
        if (next != std::string::npos && line[next] == ',') {
            return "blank between the bac score and its comma";
        }
    }
    return spaceFrom(line, bacEnd + 1) ? AVG_RULE.missing : AVG_RULE.noNumber;
}

const char* givenRejection(std::string_view name, std::string_view opt, const ScoreGivenT& bac,
                           const ScoreGivenT& avg, CandT& rec) {
    // cppcheck-suppress memsetClassFloat
    std::memset(&rec, 0, sizeof rec);
    const char* why = textRejection(name, NAME_RULE);
    why = why != nullptr ? why : textRejection(opt, OPT_RULE);
    why = why != nullptr ? why : scoreRejection(bac, BAC_RULE);
    why = why != nullptr ? why : scoreRejection(avg, AVG_RULE);
    if (why != nullptr) {
        return why;
    }
    std::memcpy(rec.name, name.data(), name.size());
    std::memcpy(rec.opt, opt.data(), opt.size());
    rec.bac = bac.value;
    rec.avg = avg.value;
    rec.final = finalScore(rec.bac, rec.avg);
    return nullptr;
}

LineTailT lineTail(const std::string& line, const ScanT& scan) {
    // The scan ignores everything after the average score and the character
    // that follows it.
    const std::size_t rest = static_cast<std::size_t>(scan.avgEnd) + 1;
    const std::size_t i = rest < line.size() ? line.find_first_not_of(" \t", rest) : std::string::npos;
    if (i == std::string::npos) {
        return LineTailT::NOTHING;
    }
    const auto digit = [&](std::size_t k) {
        return k < line.size() && std::isdigit(static_cast<unsigned char>(line[k])) != 0;
    };
    if (digit(i) || ((line[i] == '+' || line[i] == '-' || line[i] == '.') && digit(i + 1))) {
        return LineTailT::SPLIT_SCORE;
    }
    return spaceFrom(line, rest) ? LineTailT::NOTHING : LineTailT::IGNORED;
}

namespace {

// A field of a candidate line: in double quotes where it must be, so that
// the line gives it back.
std::string lineField(const std::string& text, bool quoted) {
    if (!quoted) {
        return text;
    }
    std::string field = "\"";
    for (const char c : text) {
        field += c == '"' ? "\"\"" : std::string(1, c);
    }
    return field + "\"";
}

bool needsQuotes(const std::string& text) {
    return text.find(',') != std::string::npos || text.starts_with('"');
}

}  // namespace

std::string candidateLine(const CandT& rec) {
    const std::string name = fieldText(rec.name);
    const std::string opt = fieldText(rec.opt);
    return lineField(name, needsQuotes(name) || name.starts_with('@')) + "," +
           lineField(opt, needsQuotes(opt)) + "," + scoreText(rec.bac) + "," + scoreText(rec.avg) + "\n";
}

bool entersAgain(const CandT& rec, const char*& why) {
    const std::string line = candidateLine(rec);
    const std::string name = fieldText(rec.name);
    const std::string opt = fieldText(rec.opt);
    CandT back;
    ScanT scan;
    why = nullptr;
    const bool scanned = scanCandidateLine(line, back, scan);
    if (line.find('\n') == line.size() - 1 && scanned && fieldText(back.name) == name &&
        fieldText(back.opt) == opt && sameBits(back.bac, rec.bac) && sameBits(back.avg, rec.avg) &&
        sameBits(back.final, rec.final)) {
        return true;
    }
    if (name.find_first_of("\r\n") != std::string::npos) {
        why = NAME_RULE.lineBreak;
    } else if (opt.find_first_of("\r\n") != std::string::npos) {
        why = OPT_RULE.lineBreak;
    } else if (name.empty()) {
        why = "an empty name";
    } else if (opt.empty()) {
        why = OPT_RULE.empty;
    } else if (scanned && !sameBits(back.final, rec.final)) {
        why = "a final score other than (bac + 4 * avg) / 5";
    } else {
        why = "its line would not give it back";
    }
    return false;
}
