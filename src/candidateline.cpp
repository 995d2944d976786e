// The candidate line "name,options,bac,avg": its scan into a record, why a
// line gives no candidate, a record written back as a line, and the option
// codes of a record split at blanks.
#include "candidateline.hpp"

#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "listing.hpp"

namespace {

// Copies at most `room` - 1 characters and terminates them.
void copyCut(char* to, std::size_t room, const char* from) {
    const std::size_t len = strnlen(from, room - 1);
    std::memcpy(to, from, len);
    to[len] = '\0';
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A field as far as it goes: a hand-made record need not terminate it.
template <std::size_t N>
std::string fieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

const char* const ALL_MISSING = "options, bac and average score missing";

}  // namespace

bool scanCandidate(const std::string& line, CandT& rec) {
    ScanT ignored;
    return scanCandidate(line, rec, ignored);
}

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
    copyCut(rec.name, sizeof rec.name, name.data());
    copyCut(rec.opt, sizeof rec.opt, opt.data());
    // A cut name could merge two candidates and a cut list split a code.
    if (got != 4 || std::strlen(name.data()) > NAME_CHARS || std::strlen(opt.data()) > OPT_CHARS) {
        return false;
    }
    rec.final = finalScore(rec.bac, rec.avg);
    return true;
}

bool isEndMark(const std::string& line) { return !line.empty() && line[0] == '@'; }

void skipByteOrderMark(std::string& firstLine) {
    if (firstLine.starts_with("\xEF\xBB\xBF")) {
        firstLine.erase(0, 3);
    }
}

bool spaceFrom(const std::string& s, std::size_t from) {
    for (std::size_t i = from; i < s.size(); ++i) {
        if (std::isspace(static_cast<unsigned char>(s[i])) == 0) {
            return false;
        }
    }
    return true;
}

const char* lineRejection(const std::string& line, const ScanT& scan) {
    const int size = static_cast<int>(line.size());
    if (scan.values == 0) {
        return "no name";
    }
    if (scan.nameEnd == size) {
        return ALL_MISSING;  // no comma after the name
    }
    if (static_cast<std::size_t>(scan.nameEnd) > NAME_CHARS) {
        return "name longer than 60 bytes";
    }
    const auto optStart = static_cast<std::size_t>(scan.nameEnd) + 1;
    if (scan.values == 1) {
        return spaceFrom(line, optStart) ? ALL_MISSING : "no options";
    }
    if (scan.optEnd == size) {
        return spaceFrom(line, optStart) ? ALL_MISSING : "bac and average score missing";
    }
    if (static_cast<std::size_t>(scan.optEnd) - optStart > OPT_CHARS) {
        return "options longer than 20 bytes";
    }
    if (scan.values == 2) {
        return spaceFrom(line, static_cast<std::size_t>(scan.optEnd) + 1) ? "bac score missing"
                                                                          : "bac score is no number";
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
    return spaceFrom(line, bacEnd + 1) ? "average score missing" : "average score is no number";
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

std::string candidateLine(const CandT& rec) {
    return fieldText(rec.name) + "," + fieldText(rec.opt) + "," + scoreText(rec.bac) + "," +
           scoreText(rec.avg) + "\n";
}

bool entersAgain(const CandT& rec, const char*& why) {
    const std::string line = candidateLine(rec);
    CandT back;
    why = nullptr;
    if (line.find('\n') == line.size() - 1 && !isEndMark(line) && scanCandidate(line, back) &&
        fieldText(back.name) == fieldText(rec.name) && fieldText(back.opt) == fieldText(rec.opt) &&
        sameBits(back.bac, rec.bac) && sameBits(back.avg, rec.avg) && sameBits(back.final, rec.final)) {
        return true;
    }
    const std::string name = fieldText(rec.name);
    const std::string opt = fieldText(rec.opt);
    if (name.find(',') != std::string::npos) {
        why = "a comma in the name";
    } else if (opt.find(',') != std::string::npos) {
        why = "a comma in the options";
    } else if (name.find_first_of("\r\n") != std::string::npos) {
        why = "a line break in the name";
    } else if (opt.find_first_of("\r\n") != std::string::npos) {
        why = "a line break in the options";
    } else if (name.empty()) {
        why = "an empty name";
    } else if (opt.empty()) {
        why = "no options";
    } else if (name[0] == '@') {
        why = "a name starting with @, which would end the entry";
    } else if (scanCandidate(line, back) && !sameBits(back.final, rec.final)) {
        why = "a final score other than (bac + 4 * avg) / 5";
    } else {
        why = "its line would not give it back";
    }
    return false;
}
