/*
 * Writes JSON text for moves, points and line positions straight into a std::string, so large
 * answer arrays skip building a nlohmann::json tree. appendNumber and appendString hand the hard
 * cases to the JSON library, so the text matches what dumping the tree would give. appendMove
 * writes keys in the sorted order the library's object map uses. movesPart and linePositionsPart
 * pair each direct writer with a lambda that builds the same value as a tree. Both lambdas hold a
 * pointer to the caller's vector, not a copy.
 */
#include "api/json_text.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "api/records_json.h"

namespace tvx::api {
namespace {

// The name is written unescaped, so it is only used with fixed literal names that need no
// escaping.
void appendKey(std::string& out, const char* key) {
  out += '"';
  out += key;
  out += "\":";
}

// A point as a bare [x,y,z] array, not the {x,y,z} object that to_json(Point) gives; movesPart's
// tree builder rewrites pts to match.
void appendPoint(std::string& out, const Point& p) {
  out += '[';
  appendNumber(out, p.x);
  out += ',';
  appendNumber(out, p.y);
  out += ',';
  appendNumber(out, p.z);
  out += ']';
}

}  // namespace

void appendNumber(std::string& out, double value) {
  // NaN and infinities have no JSON form; null is also what the library dumps for them.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The JSON library's own shortest form, so both writers print a number alike.
  char buffer[64];
  char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

void appendInt(std::string& out, long long value) {
  // 24 bytes hold the longest long long (20 characters with the sign), so to_chars cannot run out
  // of room.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void appendString(std::string& out, std::string_view text) {
  // Fast path: printable ASCII with no quote or backslash needs no escaping and is copied between
  // quotes, e.g. T0101. 0x7f counts as plain here.
  bool plain = true;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Any control byte, non-ASCII byte, quote or backslash sends the whole string to the library.
    // Its replace handler writes invalid UTF-8 bytes as U+FFFD and keeps valid non-ASCII as it is.
    if (u < 0x20 || u >= 0x80 || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  // Escapes and stray bytes as the JSON library writes them.
  out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Keys in the order the JSON library sorts them, so both writers give the same text.
void appendMove(std::string& out, const Move& m) {
  // As in to_json(Move), crash, t0 and t1 are left out when unset, while fln is written as null.
  out += "{\"abs\":";
  appendInt(out, m.abs ? 1 : 0);
  out += ",\"cool\":";
  appendString(out, coolantName(m.cool));
  if (m.crash) out += ",\"crash\":1";
  out += ",\"css\":";
  appendInt(out, m.css ? 1 : 0);
  out += ',';
  appendKey(out, "feed");
  appendNumber(out, m.feed);
  out += ',';
  appendKey(out, "fln");
  if (m.fln)
    appendInt(out, *m.fln);
  else
    out += "null";
  out += ",\"fpr\":";
  appendInt(out, m.fpr ? 1 : 0);
  out += ",\"gear\":";
  appendString(out, m.gear);
  out += ",\"len\":";
  appendNumber(out, m.len);
  out += ",\"ln\":";
  appendInt(out, m.ln);
  out += ",\"mode\":";
  appendInt(out, m.mode);
  out += ",\"pts\":[";
  for (size_t i = 0; i < m.pts.size(); ++i) {
    if (i) out += ',';
    appendPoint(out, m.pts[i]);
  }
  out += "],\"rest\":";
  appendInt(out, m.rest);
  out += ",\"rz\":";
  appendNumber(out, m.rz);
  out += ",\"side\":";
  appendInt(out, m.side);
  out += ",\"smax\":";
  appendNumber(out, m.smax);
  out += ",\"speed\":";
  appendNumber(out, m.speed);
  out += ",\"spin\":";
  appendString(out, spindleCode(m.spin));
  if (m.t0) {
    out += ",\"t0\":";
    appendNumber(out, *m.t0);
  }
  if (m.t1) {
    out += ",\"t1\":";
    appendNumber(out, *m.t1);
  }
  out += ",\"tail\":";
  appendString(out, m.tail);
  // tgt stays an object with x, y and z keys, as to_json(Point) writes it, unlike the point
  // triples in pts.
  out += ",\"tgt\":{\"x\":";
  appendNumber(out, m.tgt.x);
  out += ",\"y\":";
  appendNumber(out, m.tgt.y);
  out += ",\"z\":";
  appendNumber(out, m.tgt.z);
  out += "},\"tn\":";
  appendInt(out, m.tn);
  out += ",\"tool\":";
  appendString(out, m.tool);
  out += ",\"type\":";
  appendString(out, moveTypeName(m.type));
  out += ",\"xt\":";
  appendNumber(out, m.xt);
  out += '}';
}

void appendMoves(std::string& out, const std::vector<Move>& moves) {
  // About 300 bytes a move with two points: one growth step instead of many.
  out.reserve(out.size() + moves.size() * 320);
  out += '[';
  for (size_t i = 0; i < moves.size(); ++i) {
    if (i) out += ',';
    appendMove(out, moves[i]);
  }
  out += ']';
}

// Entries below 0 are skipped: {3,-1,5} gives {"0":3,"2":5}. Keys come out in numeric index order,
// while the tree sorts them as strings ("10" before "2"); both parse to the same object.
void appendLinePositions(std::string& out, const std::vector<int>& lnpos) {
  out += '{';
  bool first = true;
  for (size_t i = 0; i < lnpos.size(); ++i) {
    if (lnpos[i] < 0) continue;
    if (!first) out += ',';
    first = false;
    out += '"';
    appendInt(out, static_cast<long long>(i));
    out += "\":";
    appendInt(out, lnpos[i]);
  }
  out += '}';
}

// Captures a pointer, not a copy, so the vector must live until both lambdas have run.
RawPart movesPart(std::string key, const std::vector<Move>& moves) {
  const std::vector<Move>* list = &moves;
  return RawPart{std::move(key), [list](std::string& out) { appendMoves(out, *list); },
                 [list] {
                   // to_json(Move) writes points as objects; they are replaced with [x, y, z]
                   // arrays so the tree equals the text appendMoves writes.
                   Json all = Json::array();
                   for (const Move& m : *list) {
                     Json j = m;
                     Json pts = Json::array();
                     for (const Point& p : m.pts) pts.push_back(Json::array({p.x, p.y, p.z}));
                     j["pts"] = std::move(pts);
                     all.push_back(std::move(j));
                   }
                   return all;
                 }};
}

RawPart linePositionsPart(std::string key, const std::vector<int>& lnpos) {
  const std::vector<int>* list = &lnpos;
  return RawPart{std::move(key), [list](std::string& out) { appendLinePositions(out, *list); },
                 [list] {
                   // Same rule as appendLinePositions: negative entries are skipped and the index
                   // becomes a decimal text key.
                   Json j = Json::object();
                   for (size_t i = 0; i < list->size(); ++i)
                     if ((*list)[i] >= 0) j[std::to_string(i)] = (*list)[i];
                   return j;
                 }};
}

}  // namespace tvx::api
