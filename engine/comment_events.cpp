#include "engine/comment_events.h"

#include <cctype>
#include <initializer_list>
#include <string>

namespace tvx {
namespace {

constexpr size_t kNo = std::string_view::npos;

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

bool atWordStart(std::string_view s, size_t i) { return i == 0 || !isWordChar(s[i - 1]); }

// End of `w` at i when it stands there as a whole word (the caller checks the start).
size_t word(std::string_view s, size_t i, std::string_view w) {
  if (i == kNo || s.substr(i, w.size()) != w) return kNo;
  size_t end = i + w.size();
  return end < s.size() && isWordChar(s[end]) ? kNo : end;
}

size_t anyWord(std::string_view s, size_t i, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    size_t end = word(s, i, w);
    if (end != kNo) return end;
  }
  return kNo;
}

// Past one or more blanks; kNo when there is none.
size_t blanks(std::string_view s, size_t i) {
  if (i == kNo || i >= s.size() || !isBlank(s[i])) return kNo;
  while (i < s.size() && isBlank(s[i])) ++i;
  return i;
}

size_t optBlanks(std::string_view s, size_t i) {
  while (i < s.size() && isBlank(s[i])) ++i;
  return i;
}

// "WORD " optionally: past the word and its blanks, or i unchanged.
size_t optWord(std::string_view s, size_t i, std::string_view w) {
  size_t after = blanks(s, word(s, i, w));
  return after == kNo ? i : after;
}

// ST and two to five letters (STEADY, STDY), optional blanks, then REST: the end after REST.
size_t steadyRest(std::string_view s, size_t i) {
  if (s.substr(i, 2) != "ST") return kNo;
  for (size_t k = 2; k <= 5; ++k) {
    size_t j = i + 2;
    size_t n = 0;
    while (n < k && j < s.size() && isLetter(s[j])) ++j, ++n;
    if (n < k) break;
    j = optBlanks(s, j);
    if (s.substr(j, 4) == "REST") return j + 4;
  }
  return kNo;
}

// The rest's name: a word of ST and letters, or AUTO, then REST.
size_t restNoun(std::string_view s, size_t i) {
  size_t end = steadyRest(s, i);
  if (end != kNo) return end;
  if (s.substr(i, 4) == "AUTO") {
    size_t j = optBlanks(s, i + 4);
    if (s.substr(j, 4) == "REST") return j + 4;
  }
  return kNo;
}

// VERB [THE] [AUTO] rest-noun, or rest-noun STATE as a whole word.
bool restPhrase(std::string_view s, std::initializer_list<std::string_view> verbs,
                std::initializer_list<std::string_view> states) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (!atWordStart(s, i) || !isLetter(s[i])) continue;
    size_t j = blanks(s, anyWord(s, i, verbs));
    if (j != kNo) {
      j = optWord(s, j, "THE");
      // AUTO may be the rest's own name (AUTO REST) or a word before it (AUTO STEADY REST).
      if (restNoun(s, j) != kNo) return true;
      size_t k = optWord(s, j, "AUTO");
      if (k != j && restNoun(s, k) != kNo) return true;
    }
    size_t end = blanks(s, restNoun(s, i));
    if (end != kNo && anyWord(s, end, states) != kNo) return true;
  }
  return false;
}

bool flipText(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (!atWordStart(s, i) || !isLetter(s[i])) continue;
    if (word(s, i, "FLIP") != kNo) return true;
    size_t j = blanks(s, word(s, i, "TURN"));
    if (j != kNo) {
      j = optWord(s, j, "THE");
      j = blanks(s, anyWord(s, j, {"ROLL", "PART", "SHAFT", "JOB", "PIECE"}));
      if (j != kNo && anyWord(s, j, {"AROUND", "OVER"}) != kNo) return true;
    }
    j = blanks(s, word(s, i, "SWAP"));
    if (j != kNo && word(s, optWord(s, j, "THE"), "ENDS") != kNo) return true;
    j = blanks(s, word(s, i, "REVERSE"));
    if (j != kNo && word(s, optWord(s, j, "THE"), "PART") != kNo) return true;
  }
  return false;
}

bool spotText(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (!atWordStart(s, i)) continue;
    size_t end = steadyRest(s, i);
    if (end == kNo && s.substr(i, 4) == "REST") end = i + 4;
    end = blanks(s, end);
    if (end != kNo && anyWord(s, end, {"SPOT", "DIA", "DIAMETER", "JOURNAL", "JRNL", "AREA"}) != kNo)
      return true;
  }
  return false;
}

// Calls test on every parenthesised comment of the line, upper-cased.
template <typename Test>
bool anyComment(std::string_view line, Test test) {
  std::string text;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '(') continue;
    size_t close = line.find(')', i + 1);
    std::string_view body = line.substr(i + 1, close == kNo ? kNo : close - i - 1);
    text.assign(body);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (test(std::string_view(text))) return true;
    if (close == kNo) break;
    i = close;
  }
  return false;
}

}  // namespace

bool hasFlipComment(std::string_view line) { return anyComment(line, flipText); }

bool hasRestSpotComment(std::string_view line) { return anyComment(line, spotText); }

RestEvent restComment(std::string_view line) {
  if (anyComment(line, [](std::string_view s) {
        return restPhrase(s, {"CLOSE", "CLAMP", "ENGAGE"}, {"CLOSE", "CLOSED", "ON", "IN", "CLAMP", "CLAMPED"});
      }))
    return RestEvent::Close;
  if (anyComment(line, [](std::string_view s) {
        return restPhrase(s, {"OPEN", "UNCLAMP", "RELEASE", "RETRACT"},
                          {"OPEN", "OPENED", "OFF", "OUT", "UNCLAMP", "UNCLAMPED"});
      }))
    return RestEvent::Open;
  return RestEvent::None;
}

bool startsLikeOLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i >= line.size()) return false;
  if (line[i] == ':') return true;
  return (line[i] == 'O' || line[i] == 'o') && i + 1 < line.size() &&
         std::isdigit(static_cast<unsigned char>(line[i + 1]));
}

}  // namespace tvx
