// The workspace record: reading it back member by member with the upgrades of older records,
// building it for storage, and the rules around program files.
#include "api/workspace.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "api/settings_json.h"
#include "engine/lexer.h"
#include "machine/settings.h"
#include "machine/tools.h"

namespace tvx {

using Json = nlohmann::json;

namespace {

// True only when the key exists and holds a JSON number.
bool isNumber(const Json& j, const char* key) { return j.contains(key) && j[key].is_number(); }

// Gives the fallback for a missing or non-number value and also for a non-finite one, so no NaN or
// infinity reaches the record.
double numberOr(const Json& j, const char* key, double fallback) {
  if (!isNumber(j, key)) return fallback;
  const double v = j[key].get<double>();
  return std::isfinite(v) ? v : fallback;
}

std::string textOr(const Json& j, const char* key, const std::string& fallback) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : fallback;
}

// An empty string counts as blank, because all_of over nothing is true.
bool isBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

// Changes only ASCII a–z, so bytes of multi-byte UTF-8 characters are left as they are.
std::string upperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Counts what had to be dropped so the user can be told in one sentence.
struct Losses {
  std::vector<std::string> members;
  // Keeps the first-seen order and skips repeats, so the "partial" message names each loss once,
  // however many tabs share it.
  void add(const std::string& what) {
    if (std::find(members.begin(), members.end(), what) == members.end()) members.push_back(what);
  }
};

// ---- The one-time upgrades on a stored Settings object, before defaults fill it ----

void setIf(Json& s, const char* key, double from, double to) {
  if (isNumber(s, key) && s[key].get<double>() == from) s[key] = to;
}

void upgradeSettings(Json& s, bool inch, const std::string& marker) {
  if (!s.is_object()) return;
  if (marker == "gcbp_z130") {
    if (inch) setIf(s, "z0", -80, -130);
  } else if (marker == "gcbp_d3364") {
    if (inch) {
      setIf(s, "xm", 20, 25);
      setIf(s, "z1", 20, 25);
      setIf(s, "jl", 1.25, 2);
    }
    s["bdel"] = 0;
  } else if (marker == "gcbp_mig315") {
    s["chuck"] = 0;
    if (isNumber(s, "sr") && s["sr"].get<double>() != 0) {
      s["srOn"] = s["sr"];
      s["sr"] = 0;
    }
    if (!s.contains("rsim")) s["rsim"] = 60;
  }
}

// ---- Members ----

Json blueprintOf(const Json& bp) {
  // Default blueprint. Only an array replaces "rows", only "step" replaces the "cum" mode, and a
  // numeric "show" is reduced to 0 or 1.
  Json out{{"rows", Json::array()}, {"mode", "cum"}, {"show", 1}};
  if (!bp.is_object()) return out;
  if (bp.contains("rows") && bp["rows"].is_array()) out["rows"] = bp["rows"];
  if (textOr(bp, "mode", "") == "step") out["mode"] = "step";
  if (isNumber(bp, "show")) out["show"] = bp["show"].get<double>() != 0 ? 1 : 0;
  return out;
}

Json fileOf(const Json& f) {
  // A file entry needs a string name. Without one it is null and tabOf stores no "file"; "lm" and
  // "size" fall back to 0.
  if (!f.is_object() || !f.contains("name") || !f["name"].is_string()) return nullptr;
  return Json{{"name", f["name"]}, {"lm", numberOr(f, "lm", 0)}, {"size", numberOr(f, "size", 0)}};
}

// Any value other than "mm", including a missing one, reads as inch.
std::string unitOf(const Json& j) { return textOr(j, "UNIT", "in") == "mm" ? "mm" : "in"; }

Json settingsFor(const Json& stored, const std::string& unit, int version) {
  const Unit u = unit == "mm" ? Unit::Millimetre : Unit::Inch;
  // A non-object is replaced by an empty object, so loadSettings fills every field from the
  // defaults of the unit and version.
  return settingsJson(loadSettings(stored.is_object() ? stored : Json::object(), u, version));
}

// Absent or null reads as an empty list with no loss. Any other non-array also reads as empty but
// is recorded as lost.
Json listOf(const Json& j, const char* key, Losses& losses, const std::string& what) {
  if (!j.contains(key) || j[key].is_null()) return Json::array();
  if (j[key].is_array()) return j[key];
  losses.add(what);
  return Json::array();
}

Json tabOf(const Json& t, int version, Losses& losses) {
  Json tab{{"name", textOr(t, "name", "")},
           {"text", textOr(t, "text", "")},
           {"saved", textOr(t, "saved", "")},
           {"UNIT", unitOf(t)}};
  // A non-object "S" is reported as lost, and settingsFor still gives the tab a full default set.
  if (t.contains("S") && !t["S"].is_object()) losses.add("a program’s Stock & Machine settings");
  tab["S"] = settingsFor(t.value("S", Json::object()), tab["UNIT"], version);
  tab["TL"] = listOf(t, "TL", losses, "a program’s tool list");
  tab["BP"] = blueprintOf(t.value("BP", Json()));
  tab["CL"] = listOf(t, "CL", losses, "closed blocks");
  Json ign = Json::array();
  // Only string keys are kept among the ignored problems.
  for (const Json& k : listOf(t, "IGN", losses, "ignored problems"))
    if (k.is_string()) ign.push_back(k);
  tab["IGN"] = ign;
  Json bm = Json::array();
  // Bookmarks keep whole numbers only, stored as integers: 3.0 becomes 3 and 3.5 is dropped.
  for (const Json& n : listOf(t, "BM", losses, "bookmarks"))
    if (n.is_number_integer() || (n.is_number() && std::floor(n.get<double>()) == n.get<double>()))
      bm.push_back(n.get<long long>());
  tab["BM"] = bm;
  if (t.contains("PD") && t["PD"].is_object()) tab["PD"] = t["PD"];
  const Json file = fileOf(t.value("file", Json()));
  if (!file.is_null()) tab["file"] = file;
  if (t.contains("fk") && t["fk"].is_string() && !t["fk"].get<std::string>().empty()) tab["fk"] = t["fk"];
  return tab;
}

// The speed for each slider position 0–10, read from version 4 records.
const double kSpeeds[] = {0.25, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500};

}  // namespace

const std::vector<std::string>& upgradeMarkers() {
  // The order matters. fs18 must run before fs17 for 13 to reach 17 by way of 18, and
  // readWorkspace lists the markers it ran in this order.
  static const std::vector<std::string> markers{"gcbp_fs18",  "gcbp_fs17", "gcbp_z130",
                                                "gcbp_d3364", "gcbp_spd4", "gcbp_mig315"};
  return markers;
}

// Status is "none" for blank text and "broken" for text that is not a JSON object. Otherwise it is
// "ok", or "partial" once anything was lost. A broken record leaves the stored object empty, so
// the rest builds a fresh workspace, the same as for "none".
WorkspaceStart readWorkspace(const std::string& recordText, const std::set<std::string>& markers,
                             const Json& defaultMachine) {
  WorkspaceStart out;
  Json stored = Json::object();
  bool existed = false;
  if (!isBlank(recordText)) {
    // Parsing without exceptions marks bad JSON as discarded instead of throwing.
    Json parsed = Json::parse(recordText, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
      out.status = "broken";
      out.message =
          "Your saved programs could not be read – Tornavix started with a fresh workspace "
          "(the unreadable copy is kept aside)";
    } else {
      stored = std::move(parsed);
      existed = true;
      out.status = "ok";
    }
  } else {
    out.status = "none";
  }

  Losses losses;
  // A missing or non-number version reads as 1, and a fractional one is truncated.
  const int version = isNumber(stored, "v") ? static_cast<int>(stored["v"].get<double>()) : 1;
  if (stored.contains("v") && !stored["v"].is_number()) losses.add("the record’s version");

  // Upgrades at JSON level first: absent fields must still read as absent.
  const std::string liveUnit = unitOf(stored);
  // A non-object default machine becomes null, so it is never upgraded and never returned.
  Json defS = defaultMachine.is_object() ? defaultMachine : Json();
  bool defChanged = false;
  Json tabsIn = stored.contains("tabs") && stored["tabs"].is_array() ? stored["tabs"] : Json::array();
  if (stored.contains("tabs") && !stored["tabs"].is_array() && !stored["tabs"].is_null())
    losses.add("the program tabs");
  if (stored.contains("S") && !stored["S"].is_object()) losses.add("the Stock & Machine settings");
  Json liveS = stored.contains("S") && stored["S"].is_object() ? stored["S"] : Json();
  Json view = stored.contains("O") && stored["O"].is_object() ? stored["O"] : Json::object();
  double fs = numberOr(stored, "FS", 17);
  double spd = numberOr(stored, "spd", 0);

  for (const std::string& marker : upgradeMarkers()) {
    // Every marker not yet done runs once and is added to "done" for the caller to record. The
    // 3.15 migration is marked done for a new workspace but not applied.
    if (markers.count(marker)) continue;
    out.done.push_back(marker);
    if (marker == "gcbp_mig315" && !existed) continue;
    if (marker == "gcbp_fs18") {
      if (fs == 13) fs = 18;
    } else if (marker == "gcbp_fs17") {
      if (fs == 18) fs = 17;
    } else if (marker == "gcbp_spd4") {
      if (spd == 12) spd = 8;
    } else {
      // The remaining markers upgrade the live Settings with the live unit, and each tab's
      // Settings with that tab's own unit. The default machine is upgraded too, except by the 3.15
      // migration.
      upgradeSettings(liveS, liveUnit == "in", marker);
      for (Json& t : tabsIn)
        if (t.is_object() && t.contains("S")) upgradeSettings(t["S"], unitOf(t) == "in", marker);
      if (marker != "gcbp_mig315" && defS.is_object()) {
        const Json before = defS;
        upgradeSettings(defS, liveUnit == "in", marker);
        // Comparing before and after means the default machine is returned only when an upgrade
        // really changed it.
        defChanged = defChanged || before != defS;
      }
      if (marker == "gcbp_d3364")
        for (const char* scheme : {"gs", "es"})
          if (textOr(view, scheme, "mp") == "mp") view[scheme] = "cimco";
    }
  }

  Json& r = out.record;
  r = Json::object();
  // The record is stamped with the current version, while the Settings load still uses the stored
  // version.
  r["v"] = kWorkspaceVersion;
  r["UNIT"] = liveUnit;
  r["S"] = settingsFor(liveS, liveUnit, version);
  Json o = Json::object();
  // Only flags present as numbers are stored, each reduced to 0 or 1.
  for (const char* flag : {"grid", "rap", "pts", "ghost", "cut", "ctool", "fade"})
    if (isNumber(view, flag)) o[flag] = view[flag].get<double>() != 0 ? 1 : 0;
  for (const char* scheme : {"gs", "es"}) o[scheme] = textOr(view, scheme, "cimco");
  r["O"] = o;
  r["TL"] = listOf(stored, "TL", losses, "the tool list");
  r["FS"] = fs > 0 ? fs : 17;
  const std::string theme = textOr(stored, "THEME", "auto");
  r["THEME"] = theme == "light" || theme == "dark" ? theme : "auto";
  const double dec = numberOr(stored, "dec", 4);
  // 3.9 gives 3, while 0.5 or 6.7 fall back to 4.
  r["dec"] = dec >= 1 && dec <= 6 ? std::floor(dec) : 4;
  r["autoSemi2"] = numberOr(stored, "autoSemi2", 0) != 0 ? 1 : 0;
  r["watch"] = numberOr(stored, "watch", 1) != 0 ? 1 : 0;
  r["lw"] = textOr(stored, "lw", "");
  r["spd"] = spd;
  const double spdX = numberOr(stored, "spdX", 0);
  if (spdX > 0) {
    r["speed"] = spdX;
  } else if (version >= 4 && existed && stored.contains("spd")) {
    const int i = std::clamp(static_cast<int>(spd), 0, 10);
    r["speed"] = std::min(kSpeeds[i], 50.0);
  }
  // "SFP" is only kept from version 3 records.
  if (version >= 3 && stored.contains("SFP") && stored["SFP"].is_object()) r["SFP"] = stored["SFP"];
  r["CL"] = listOf(stored, "CL", losses, "closed blocks");
  if (stored.contains("MCU") && stored["MCU"].is_object()) r["MCU"] = stored["MCU"];
  if (stored.contains("TPV") && stored["TPV"].is_object()) r["TPV"] = stored["TPV"];
  r["BP"] = blueprintOf(stored.value("BP", Json()));
  r["text"] = textOr(stored, "text", "");

  Json tabs = Json::array();
  for (const Json& t : tabsIn) {
    // A tab that is not an object is dropped and reported, and the others keep their order.
    if (!t.is_object()) {
      losses.add("a program tab");
      continue;
    }
    tabs.push_back(tabOf(t, version, losses));
  }
  r["tabs"] = tabs;
  const double ti = numberOr(stored, "TI", 0);
  // The tab index is clamped to the tabs read: 7 with two tabs gives 1, and no tabs gives 0.
  r["TI"] = tabs.empty() ? 0 : std::clamp(static_cast<int>(ti), 0, static_cast<int>(tabs.size()) - 1);

  // Tabs take precedence over the single text, which is upper-cased when it starts the session. A
  // record with neither starts at "basics" if it existed, or at "first".
  if (!tabs.empty())
    out.start = "tabs";
  else if (!isBlank(r["text"].get<std::string>()))
    out.start = "text", r["text"] = upperAscii(r["text"].get<std::string>());
  else
    out.start = existed ? "basics" : "first";

  if (defChanged) out.defaultMachine = defS;
  // Only an "ok" status becomes "partial", so a broken record keeps its own message. The losses
  // are joined as "a, b and c".
  if (out.status == "ok" && !losses.members.empty()) {
    out.status = "partial";
    std::string list;
    for (size_t i = 0; i < losses.members.size(); ++i)
      list += (i == 0 ? "" : i + 1 == losses.members.size() ? " and " : ", ") + losses.members[i];
    out.message = "Part of your saved workspace could not be read (" + list + ") – the rest is back";
  }
  return out;
}

Json buildWorkspace(const Json& live) {
  // Keeps every top-level member of the live record as sent, except the program texts and tabs,
  // which are rebuilt below.
  Json r = live.is_object() ? live : Json::object();
  r["v"] = kWorkspaceVersion;
  // The page may send a program text as a stand-in {len, textRef} and put the text in its place
  // when it writes the record, so a long program is not copied in and out for every write:
  // the length alone decides whether it is kept.
  auto limited = [](const Json& j, const char* key) -> Json {
    if (j.contains(key) && j[key].is_object() && isNumber(j[key], "len")) {
      const double len = j[key]["len"].get<double>();
      return len >= 0 && len < static_cast<double>(kStoredTextLimit) ? j[key] : Json(std::string());
    }
    const std::string text = textOr(j, key, "");
    return Json(text.size() < kStoredTextLimit ? text : std::string());
  };
  if (r.contains("text")) r["text"] = limited(r, "text");
  Json tabs = Json::array();
  if (r.contains("tabs") && r["tabs"].is_array()) {
    for (const Json& t : r["tabs"]) {
      // Non-object tabs are dropped, and each kept tab holds only its name, the two limited texts
      // and the listed non-null keys. Other keys, such as an id, are not stored.
      if (!t.is_object()) continue;
      Json tab{{"name", textOr(t, "name", "")}, {"text", limited(t, "text")}, {"saved", limited(t, "saved")}};
      for (const char* key : {"S", "TL", "UNIT", "BP", "CL", "IGN", "BM", "file", "fk"})
        if (t.contains(key) && !t[key].is_null()) tab[key] = t[key];
      // The designer state is stored only as an object, so a null "PD" is left out.
      if (t.contains("PD") && t["PD"].is_object()) tab["PD"] = t["PD"];
      tabs.push_back(std::move(tab));
    }
  }
  r["tabs"] = tabs;
  return r;
}

// Blank text is never dirty, even when the saved text differs.
bool isDirty(const std::string& text, const std::string& saved) { return !isBlank(text) && text != saved; }

std::string saveFileName(const std::string& nameBox, const std::string& text) {
  size_t from = nameBox.find_first_not_of(" \t\r\n");
  size_t to = nameBox.find_last_not_of(" \t\r\n");
  // Trims spaces, tabs and line breaks from both ends; a name of only these counts as empty.
  const std::string trimmed = from == std::string::npos ? "" : nameBox.substr(from, to - from + 1);
  if (trimmed.empty()) {
    size_t at = 0;
    // The <= lets the last line be read when it has no newline; empty text gets one pass and
    // yields "gcode.txt".
    while (at <= text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      // i may be npos or past this line's end, and the i < end check rejects both.
      size_t i = text.find_first_not_of(" \t\r", at);
      if (i < end && (text[i] == 'O' || text[i] == 'o') && i + 1 < end &&
          std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
        std::string digits;
        // Takes the whole digit run after the O and pads it to four digits: O12 gives O0012, and
        // O12345 stays as it is.
        for (size_t k = i + 1; k < end && std::isdigit(static_cast<unsigned char>(text[k])); ++k)
          digits += text[k];
        while (digits.size() < 4) digits.insert(digits.begin(), '0');
        return "O" + digits + ".txt";
      }
      at = end + 1;
    }
    return "gcode.txt";
  }
  std::string safe;
  bool inRun = false;
  // Each run of forbidden characters becomes a single dash: "a**b" gives "a-b".
  for (char c : trimmed) {
    const bool bad = std::string("\\/:*?\"<>|").find(c) != std::string::npos;
    if (bad && !inRun) safe += '-';
    if (!bad) safe += c;
    inRun = bad;
  }
  const size_t dot = safe.rfind('.');
  const size_t extLen = dot == std::string::npos ? 0 : safe.size() - dot - 1;
  // An extension counts only if it has one to five letters or digits after the last dot. Otherwise
  // ".txt" is added, so "roll.backup1" becomes "roll.backup1.txt".
  const bool hasExt = dot != std::string::npos && extLen >= 1 && extLen <= 5 &&
                      std::all_of(safe.begin() + static_cast<long>(dot) + 1, safe.end(),
                                  [](unsigned char c) { return std::isalnum(c); });
  return hasExt ? safe : safe + ".txt";
}

std::string copyFileName(const std::string& name, int n) {
  const size_t dot = name.rfind('.');
  // A dot in first place is not taken as an extension, so ".nc" with 2 gives ".nc (2)".
  const bool hasExt = dot != std::string::npos && dot > 0;
  const std::string base = hasExt ? name.substr(0, dot) : name;
  const std::string ext = hasExt ? name.substr(dot) : "";
  return base + " (" + std::to_string(n) + ")" + ext;
}

std::string fileSizeRefusal(double bytes) {
  // The limit is exclusive: exactly kMaxFileBytes passes.
  return bytes > kMaxFileBytes ? "That file is too big (over 20 MB)" : "";
}

OpenedText openedFileText(const std::string& file) {
  const std::string_view raw = withoutByteOrderMark(file);
  OpenedText out;
  size_t chars = 0;
  // Checks only the first 4000 characters, counting a UTF-8 character once by skipping its
  // continuation bytes. Control bytes 0x00–0x08 and 0x0E–0x1F refuse the file, while tab, line
  // feed, vertical tab, form feed and carriage return pass.
  for (size_t i = 0; i < raw.size() && chars < 4000; ++i) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if ((c & 0xC0) == 0x80) continue;  // a UTF-8 continuation byte is part of the last character
    ++chars;
    if (c <= 0x08 || (c >= 0x0E && c <= 0x1F)) {
      out.refusal = "That doesn’t look like a G-code text file";
      return out;
    }
  }
  out.text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    // A lone CR or a CRLF pair becomes one LF, so files from any line-ending style read the same.
    if (c == '\r') {
      out.text += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      // Only ASCII letters are upper-cased; other bytes, including UTF-8 ones, are copied
      // unchanged.
      out.text += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  return out;
}

Json exampleSetup(const std::string& key) {
  static const std::vector<std::string> keys{"full",  "roll", "tap",    "npt",  "face",
                                             "lathe", "cyc",  "groove", "bore", "mill"};
  // Only the listed keys have a setup, and any other key gives null.
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) return nullptr;
  Json s{{"jg", 1},    {"jl", 2},
         {"jh", 2},    {"cd", 12.5},
         {"hx", 10},   {"hz", 5},
         {"xm", 25},   {"z0", -130},
         {"z1", 25},   {"rr", 394},
         {"bdel", 0},  {"crash", 1},
         {"stock", 1}, {"dia", 1},
         {"flip", 1},  {"type", key == "mill" ? "mill" : "lathe"},
         {"fa", 0},    {"id", key == "bore" ? 0.75 : 0}};
  const Json stock = key == "full"   ? Json{{"a", 6.25}, {"id", 4.75}, {"b", 8.25}, {"fa", 0.125},
                                          {"jg", 1},   {"jl", 2},    {"cd", 12.5}}
                     : key == "roll" ? Json{{"a", 5},  {"b", 30.25}, {"fa", 0.125}, {"jg", 2},
                                            {"jl", 2}, {"cd", 12.5}, {"z0", -130},  {"srz", 5}}
                     : key == "tap"  ? Json{{"a", 3}, {"b", 4}, {"jg", 1}, {"cd", 8}}
                     : key == "npt"  ? Json{{"a", 2}, {"id", 0.56}, {"b", 3}, {"jg", 1}}
                     : key == "face" ? Json{{"b", 3.6}, {"fa", 0.1}}
                                     : Json::object();
  // The key's overrides replace the base values. "fa2" is copied after them, so it matches the
  // final "fa", for example .125 for "roll".
  s.update(stock);
  s["fa2"] = s["fa"];
  Json tools = Json::array();
  // The lathe, cyc, bore and mill setups get the OD turning tool, and only "bore" adds the boring
  // bar. The other keys have an empty tool list.
  if (key == "lathe" || key == "cyc" || key == "bore" || key == "mill")
    tools.push_back(
        {{"n", 1}, {"name", "OD Turning"}, {"type", "OD turn"}, {"nr", 0.031}, {"col", toolPalette()[0]}});
  if (key == "bore")
    tools.push_back({{"n", 2},
                     {"name", "Boring bar"},
                     {"type", "Boring"},
                     {"nr", 0.015},
                     {"col", toolPalette()[2]},
                     {"ori", "up"},
                     {"bd", 0.625},
                     {"bl", 3}});
  return Json{{"S", s}, {"tools", tools}, {"UNIT", "in"}};
}

}  // namespace tvx
