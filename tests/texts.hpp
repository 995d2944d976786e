// The program's own texts, as a user sees them.
#pragma once

#include <cstdio>
#include <string>

inline const std::string PROMPT =
    "If you desire to read data form a text file, type its name,\notherwise press Enter:\n";
inline const std::string GUIDANCE =
    "Input candidate name, a comma, blank separated list of options, a comma, his/hers bac. score,"
    ", then his/hers average score. End with a @ alone\n"
    "E.g.\nTomas Vrielek,ab at eb et,5.22,9.54\n";
inline const std::string RULE = "-------------------------\n";

inline std::string initialHeader(const std::string& n) { return "Initial candidate file " + n + "\n" + RULE; }
inline std::string sortedHeader(const std::string& n) {
    return "Candidate file " + n + " sorted by final score\n" + RULE;
}
// Built from RULE at start-up, so RULE must stay defined above it.
inline const std::string SUCCESSFUL_HEADER = "Successful candidates\n" + RULE;
inline const std::string UNSUCCESSFUL_HEADER = "Unsuccessful candidates\n" + RULE;

// Listing lines with the scores given as the user sees them.
inline std::string padded(const std::string& s, std::size_t width) {
    // Width counts bytes, not characters: "ab" at width 20 gains 18 spaces, while the á of a UTF-8
    // name uses up two places. Longer text is cut to the width.
    return s.size() >= width ? s.substr(0, width) : s + std::string(width - s.size(), ' ');
}
inline std::string normalLine(int n, const std::string& name, const std::string& opt, const std::string& bac,
                              const std::string& avg, const std::string& fin) {
    // The scores come as finished text and are not padded; a name longer than 60 bytes is cut, so
    // the options start at a fixed offset after the number and its dot.
    return std::to_string(n) + "." + padded(name, 60) + " " + padded(opt, 20) + " bac=" + bac +
           " avg=" + avg + " fin=" + fin + "\n";
}
inline std::string successLine(int n, const std::string& name, const std::string& place,
                               const std::string& bac, const std::string& avg, const std::string& fin) {
    // Unlike in normalLine, the second column is 50 wide and the bac score stands without a label.
    return std::to_string(n) + "." + padded(name, 60) + " " + padded(place, 50) + " " + bac + " avg=" + avg +
           " fin=" + fin + "\n";
}
