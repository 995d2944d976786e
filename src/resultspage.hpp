// The results page: one self-contained HTML document of a replayed
// admission, for publishing.
#pragma once

#include <cstddef>
#include <cstdio>

#include "places.hpp"
#include "replay.hpp"

// The places with seats, admitted and cut-off; each place's admitted
// candidates in rank order; the refused counted by reason, never named; and
// per place an inline SVG picture of the final scores of the candidates
// whose first known option it was. No script, no style sheet or image
// fetched; every text taken from the files is escaped.
// The page is headed `title`, or "Admission results" where it is null.
void showResultsPage(const ReplayT& replay, const PlacesT& places, const char* title, std::FILE* out);

// `len` bytes of `text` as HTML text or attribute value: markup characters
// as character references; control characters, noncharacters and bytes that
// are no UTF-8 as U+FFFD, so the page stays valid whatever a file holds.
void putHtmlText(const char* text, std::size_t len, std::FILE* out);
