// API methods of Blueprint → Part: the dimensions of a text, of a PDF page's text items or of
// the number reader's words; the tab's step table run through the user's actions with its
// profile, summary, program and stock fit; the part on the simulator graph; words turned with
// the drawing. JSON is read and written here only.
#include <cmath>

#include "api/api.h"
#include "api/args.h"
#include "api/settings_json.h"
#include "designer/blueprint.h"
#include "view/view.h"

namespace tvx::api {
namespace {

using namespace tvx::bp;

// ---- Reading ----

const Json& memberOf(const Json& record, const char* name) {
  // One shared null value is returned by reference for an absent member, so callers treat absent
  // and explicit null alike and the reference never dangles.
  static const Json null;
  auto it = record.find(name);
  return it == record.end() ? null : *it;
}

// Absent or null gives the fallback; a string, boolean or infinite number fails with its path in
// the message, so where "items[2]." and name "width" give 'items[2].width'. A NaN fallback marks a
// member as required, because the callers' !(value > 0) checks then reject it.
double numberIn(const Json& record, const char* name, const std::string& where, double fallback) {
  const Json& v = memberOf(record, name);
  if (v.is_null()) return fallback;
  if (!v.is_number() || !std::isfinite(v.get<double>()))
    throw BadArgs("'" + where + name + "' must be a number");
  return v.get<double>();
}

// Absent or null reads as one shared empty list, so loops over it run zero times.
const Json& listIn(const Json& record, const char* name, const std::string& where) {
  static const Json empty = Json::array();
  const Json& v = memberOf(record, name);
  if (v.is_null()) return empty;
  if (!v.is_array()) throw BadArgs("'" + where + name + "' must be a list");
  return v;
}

// Builds the message prefix for a list element: ("passes", 1) gives "passes[1].", to which member
// names are then appended.
std::string where(const std::string& list, size_t i) { return list + "[" + std::to_string(i) + "]."; }

// Accepts either [x0, y0, x1, y1] with exactly four numbers, or an object whose missing corners
// default to 0; any other shape fails.
Box boxOf(const Json& v, const std::string& what) {
  if (v.is_array()) {
    if (v.size() != 4 || !std::all_of(v.begin(), v.end(), [](const Json& n) { return n.is_number(); }))
      throw BadArgs("'" + what + "' must be four numbers [x0, y0, x1, y1]");
    return {v[0].get<double>(), v[1].get<double>(), v[2].get<double>(), v[3].get<double>()};
  }
  if (v.is_object()) {
    const std::string w = what + ".";
    return {numberIn(v, "x0", w, 0), numberIn(v, "y0", w, 0), numberIn(v, "x1", w, 0),
            numberIn(v, "y1", w, 0)};
  }
  throw BadArgs("'" + what + "' must be a box [x0, y0, x1, y1]");
}

Json boxJson(const Box& b) { return Json::array({b.x0, b.y0, b.x1, b.y1}); }

std::vector<Box> ignoreArg(const Json& args) {
  std::vector<Box> out;
  const Json& list = listIn(args, "ignore", "");
  for (size_t i = 0; i < list.size(); ++i) out.push_back(boxOf(list[i], "ignore[" + std::to_string(i) + "]"));
  return out;
}

// Needs exactly six numbers; callers use the identity {1, 0, 0, 1, 0, 0} when the member is absent
// rather than calling this.
Transform transformOf(const Json& v, const std::string& what) {
  if (!v.is_array() || v.size() != 6 ||
      !std::all_of(v.begin(), v.end(), [](const Json& n) { return n.is_number(); }))
    throw BadArgs("'" + what + "' must be six numbers");
  Transform t;
  for (size_t k = 0; k < 6; ++k) t[k] = v[k].get<double>();
  return t;
}

std::string textIn(const Json& record, const char* name, const std::string& where) {
  const Json& v = memberOf(record, name);
  // Absent or null is the empty text, which each caller then rejects or maps to its default.
  if (v.is_null()) return "";
  if (v.is_string()) return v.get<std::string>();
  throw BadArgs("'" + where + name + "' must be a text");
}

Dim dimOf(const Json& v, const std::string& what) {
  if (!v.is_object()) throw BadArgs("'" + what + "' must be a dimension {kind, value}");
  // The kind text goes through kindOf; an unknown or empty kind fails.
  const auto kind = kindOf(textIn(v, "kind", what + "."));
  if (!kind) throw BadArgs("'" + what + ".kind' must be dia, len, rad or ch");
  // NaN when missing, so a missing value fails the check below just as zero or a negative does.
  const double value = numberIn(v, "value", what + ".", NAN);
  if (!(value > 0)) throw BadArgs("'" + what + ".value' must be a number above 0");
  return {*kind, value};
}

std::vector<Dim> dimsOf(const Json& record, const char* name, const std::string& where) {
  std::vector<Dim> out;
  const Json& list = listIn(record, name, where);
  for (size_t i = 0; i < list.size(); ++i)
    out.push_back(dimOf(list[i], where + name + "[" + std::to_string(i) + "]"));
  return out;
}

// A step box's text: typed text, or a number as the page may store it.
std::string cellOf(const Json& v, Unit unit) {
  // Numbers are written in the program's own number form for the unit; null, booleans and records
  // give an empty box.
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return programNumber(v.get<double>(), unit);
  return "";
}

// The tab's record; absent fields take their defaults, as a stored record from an older
// version must keep loading.
Blueprint blueprintArg(const Json& args, Unit unit) {
  Blueprint bp;
  const Json& r = memberOf(args, "bp");
  if (r.is_null()) return bp;
  if (!r.is_object()) throw BadArgs("'bp' must be a record {mode, rows, show}");
  // Any mode other than "step", absent included, becomes "cum".
  bp.mode = textIn(r, "mode", "bp.") == "step" ? "step" : "cum";
  const Json& show = memberOf(r, "show");
  // A number counts as shown when nonzero and a boolean as itself; anything else, absence
  // included, counts as shown.
  bp.show = show.is_number() ? (show.get<double>() != 0) : show.is_boolean() ? show.get<bool>() : 1;
  const Json& rows = listIn(r, "rows", "bp.");
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].is_object()) throw BadArgs("'bp.rows[" + std::to_string(i) + "]' must be a record");
    const Json& row = rows[i];
    // Cells are taken in the order d, l, ft, fs, bt, bs, and a missing cell is empty.
    bp.rows.push_back({cellOf(memberOf(row, "d"), unit), cellOf(memberOf(row, "l"), unit),
                       cellOf(memberOf(row, "ft"), unit), cellOf(memberOf(row, "fs"), unit),
                       cellOf(memberOf(row, "bt"), unit), cellOf(memberOf(row, "bs"), unit)});
  }
  return bp;
}

// ---- Writing ----

Json dimJson(const Dim& d) { return {{"kind", kindName(d.kind)}, {"value", d.value}}; }

Json dimsJson(const std::vector<Dim>& dims) {
  Json out = Json::array();
  for (const Dim& d : dims) out.push_back(dimJson(d));
  return out;
}

Json pageJson(const PageDims& p, Unit unit) {
  Json hits = Json::array();
  for (const Hit& h : p.hits)
    hits.push_back(
        {{"text", h.text}, {"box", boxJson(h.box)}, {"dims", dimsJson(h.dims)}, {"title", h.title}});
  Json groups = Json::object(), chips = Json::array();
  // Kinds are visited in this fixed order, so chips come out grouped by kind, one chip per grouped
  // value.
  for (DimKind k : {DimKind::Dia, DimKind::Len, DimKind::Rad, DimKind::Ch}) {
    const std::vector<double> values = groupValues(p.dims, k);
    groups[kindName(k)] = values;
    for (double v : values)
      chips.push_back({{"kind", kindName(k)}, {"value", v}, {"text", chipText({k, v}, unit)}});
  }
  // The OCR flag is written as 1 or 0 rather than as a boolean.
  return {{"hits", std::move(hits)},   {"dims", dimsJson(p.dims)}, {"groups", std::move(groups)},
          {"chips", std::move(chips)}, {"turn", p.turn},           {"notes", p.notes},
          {"ocr", p.needOcr ? 1 : 0}};
}

Json wordsJson(const std::vector<KeptWord>& words) {
  Json out = Json::array();
  for (const KeptWord& w : words)
    out.push_back({{"text", w.text}, {"box", boxJson(w.box)}, {"score", w.score}, {"turn", w.turn}});
  return out;
}

std::vector<KeptWord> keptWordsArg(const Json& args) {
  std::vector<KeptWord> out;
  const Json& list = listIn(args, "words", "");
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string w = where("words", i);
    if (!list[i].is_object()) throw BadArgs("'words[" + std::to_string(i) + "]' must be a record");
    // A kept word's turn is truncated to a whole number; score and turn default to 0 when absent.
    out.push_back({textIn(list[i], "text", w), boxOf(memberOf(list[i], "box"), w + "box"),
                   numberIn(list[i], "score", w, 0), static_cast<int>(numberIn(list[i], "turn", w, 0))});
  }
  return out;
}

Json rowJson(const Row& r) {
  return {{"d", r.d}, {"l", r.l}, {"ft", r.ft}, {"fs", r.fs}, {"bt", r.bt}, {"bs", r.bs}};
}

Json blueprintJson(const Blueprint& bp) {
  Json rows = Json::array();
  for (const Row& r : bp.rows) rows.push_back(rowJson(r));
  return {{"mode", bp.mode}, {"rows", std::move(rows)}, {"show", bp.show}};
}

Json profileJson(const Profile& p, Unit unit) {
  Json pts = Json::array(), moves = Json::array(), msgs = Json::array();
  for (const auto& q : p.pts) pts.push_back(Json::array({q[0], q[1]}));
  for (const ProfileMove& m : p.moves) {
    // The profile holds a radius and the program writes diameters, so r 0.75 gives x 1.5. Only
    // moves other than G1 carry an R.
    Json move{{"g", m.g}, {"x", 2 * m.r}, {"z", m.z}};
    if (m.g != 1) move["R"] = m.arcR;
    moves.push_back(std::move(move));
  }
  for (const Msg& m : p.msgs) msgs.push_back(msgText(m, unit));
  return {{"pts", std::move(pts)}, {"moves", std::move(moves)}, {"len", p.len},
          {"maxd", p.maxd},        {"smaller", p.smaller},      {"msgs", std::move(msgs)}};
}

Json focusJson(const Focus& f) { return {{"row", f.row}, {"box", f.box}}; }

// ---- Methods ----

Json textDimensions(const Json& a) { return {{"dims", dimsJson(readDimensions(textArg(a, "text")))}}; }

// A page's dimensions: from PDF text items, from the number reader's passes, or from words
// already kept (after an ignore area or a turn).
Json pageDimensions(const Json& a) {
  const Unit unit = unitArg(a);
  const std::string source = textArg(a, "source");
  if (source == "pdf") {
    PdfPage page;
    // PDF items are placed through the page's view transform and scale; when these are absent they
    // mean the identity and 1.
    page.view = memberOf(a, "view").is_null() ? Transform{1, 0, 0, 1, 0, 0} : transformOf(a["view"], "view");
    page.scale = numberIn(a, "scale", "", 1);
    const Json& items = listIn(a, "items", "");
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string w = where("items", i);
      if (!items[i].is_object()) throw BadArgs("'items[" + std::to_string(i) + "]' must be a text item");
      TextItem t;
      t.str = textIn(items[i], "str", w);
      t.transform = memberOf(items[i], "transform").is_null()
                        ? Transform{1, 0, 0, 1, 0, 0}
                        : transformOf(items[i]["transform"], w + "transform");
      const double width = numberIn(items[i], "width", w, 0);
      // Only a positive width is set; otherwise the item keeps its default width.
      if (width > 0) t.width = width;
      page.items.push_back(std::move(t));
    }
    page.ignore = ignoreArg(a);
    return pageJson(pdfDimensions(page, unit), unit);
  }
  if (source == "ocr") {
    // The NaN fallbacks make both sizes required, and !(w > 0) also catches NaN and zero.
    const double w = numberIn(a, "w", "", NAN), h = numberIn(a, "h", "", NAN);
    if (!(w > 0) || !(h > 0)) throw BadArgs("'w' and 'h' must be the image's size in pixels");
    std::vector<OcrPass> passes;
    const Json& list = listIn(a, "passes", "");
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string pw = where("passes", i);
      if (!list[i].is_object()) throw BadArgs("'passes[" + std::to_string(i) + "]' must be a record");
      OcrPass pass;
      pass.turn = static_cast<int>(numberIn(list[i], "turn", pw, 0));
      // Only these three quarter turns are accepted; 180 is refused.
      if (pass.turn != 0 && pass.turn != 90 && pass.turn != 270)
        throw BadArgs("'" + pw + "turn' must be 0, 90 or 270");
      const Json& words = listIn(list[i], "words", pw);
      for (size_t k = 0; k < words.size(); ++k) {
        const std::string ww = pw + where("words", k);
        if (!words[k].is_object())
          throw BadArgs("'" + pw + "words[" + std::to_string(k) + "]' must be a record");
        // Reader words carry bbox and confidence, while kept words carry box and score; each pass
        // keeps its own list.
        pass.words.push_back({textIn(words[k], "text", ww), boxOf(memberOf(words[k], "bbox"), ww + "bbox"),
                              numberIn(words[k], "confidence", ww, 0)});
      }
      passes.push_back(std::move(pass));
    }
    const std::vector<KeptWord> kept = keepWords(passes, w, h);
    Json out = pageJson(ocrDimensions(kept, ignoreArg(a), unit), unit);
    // The kept words go back with the answer, so a later call with source "words" can read them
    // again after an ignore area or a turn, without the passes.
    out["words"] = wordsJson(kept);
    return out;
  }
  if (source == "words") {
    const std::vector<KeptWord> kept = keptWordsArg(a);
    Json out = pageJson(ocrDimensions(kept, ignoreArg(a), unit), unit);
    out["words"] = wordsJson(kept);
    return out;
  }
  throw BadArgs("'source' must be pdf, ocr or words, not " + source);
}

// Kept words turned with the drawing: clockwise by `turn` on an image of w × h.
Json turnWords(const Json& a) {
  const double w = numberIn(a, "w", "", NAN), h = numberIn(a, "h", "", NAN);
  if (!(w > 0) || !(h > 0)) throw BadArgs("'w' and 'h' must be the image's size in pixels");
  // Truncated to an integer, then brought into 0..359: -90 gives 270, 450 gives 90, and 90.5 first
  // becomes 90.
  const int turn = ((static_cast<int>(numberIn(a, "turn", "", 0)) % 360) + 360) % 360;
  if (turn % 90) throw BadArgs("'turn' must be a multiple of 90");
  std::vector<KeptWord> words = keptWordsArg(a);
  for (KeptWord& word : words) word.box = turnBox(word.box, turn, w, h);
  // A quarter turn swaps the image's sides, so 800 × 600 turned by 90 answers w 600, h 800.
  const bool swap = turn == 90 || turn == 270;
  return {{"words", wordsJson(words)}, {"w", swap ? h : w}, {"h", swap ? w : h}};
}

std::optional<Focus> focusArg(const Json& op) {
  const Json& row = memberOf(op, "row");
  const Json& box = memberOf(op, "box");
  // With neither member there is no focus. One without the other, or a row that is not whole,
  // fails; the box name itself is not checked here.
  if (row.is_null() && box.is_null()) return std::nullopt;
  if (!row.is_number_integer() || !box.is_string())
    throw BadArgs("a focused box needs 'row' (a whole number) and 'box' (d, l, ft, fs, bt or bs)");
  return Focus{row.get<int>(), box.get<std::string>()};
}

// The user's actions in order, each logged with its message.
Json runOps(Blueprint& bp, const Json& ops, Unit unit) {
  Json log = Json::array();
  // Absent or null ops mean no actions and an empty log.
  if (!ops.is_null() && !ops.is_array()) throw BadArgs("'ops' must be a list");
  for (size_t i = 0; ops.is_array() && i < ops.size(); ++i) {
    const Json& op = ops[i];
    const std::string w = where("ops", i);
    if (!op.is_object()) throw BadArgs("'ops[" + std::to_string(i) + "]' must be a record {op, …}");
    const std::string name = textIn(op, "op", w);
    // Each entry starts with an empty message, so every logged op has a msg even when its action
    // gives none.
    Json entry{{"op", name}, {"msg", ""}};
    if (name == "mode") {
      const std::string to = textIn(op, "to", w);
      if (to != "cum" && to != "step") throw BadArgs("'" + w + "to' must be cum or step");
      bp = switchMode(bp, to, unit);
    } else if (name == "use") {
      const std::optional<Focus> focus = focusArg(op);
      // Without a dims list, the op itself is read as one dimension; its prefix has the trailing
      // dot dropped, so errors read 'ops[0].kind'. With a list, chooseDim picks one using the
      // focus.
      const Dim dim = memberOf(op, "dims").is_null() ? dimOf(op, w.substr(0, w.size() - 1)) : [&] {
        const std::vector<Dim> dims = dimsOf(op, "dims", w);
        if (dims.empty()) throw BadArgs("'" + w + "dims' is empty");
        return chooseDim(dims, focus);
      }();
      FillResult r = useDim(bp, dim, focus, unit);
      bp = std::move(r.bp);
      entry["dim"] = dimJson(dim);
      if (r.msg) entry["msg"] = msgText(*r.msg, unit);
      // filled and next are logged only once the fill is done; next is null when there is no box
      // to move to.
      if (r.done) {
        entry["filled"] = focusJson(r.filled);
        entry["next"] = r.next ? focusJson(*r.next) : Json(nullptr);
      }
    } else if (name == "guess") {
      // Flags are numbers, with nonzero meaning on and absent meaning off; a boolean fails in
      // numberIn.
      const auto flag = [&](const char* n) { return numberIn(op, n, w, 0) != 0; };
      GuessResult r = guessSteps(bp, dimsOf(op, "dims", w), flag("drawing"), flag("ocr"), unit);
      bp = std::move(r.bp);
      entry["msg"] = msgText(r.msg, unit);
      entry["done"] = r.done;
    } else if (name == "add") {
      bp.rows.push_back({});
    } else if (name == "del") {
      const Json& row = memberOf(op, "row");
      // The index is checked against the current row count before erasing. A bad index throws, so
      // the whole call fails and none of the earlier ops' results are answered.
      if (!row.is_number_integer() || row.get<long long>() < 0 ||
          static_cast<size_t>(row.get<long long>()) >= bp.rows.size())
        throw BadArgs("'" + w + "row' must be a step's index");
      bp.rows.erase(bp.rows.begin() + row.get<long long>());
    } else if (name == "clear") {
      bp.rows.clear();
    } else {
      throw BadArgs("'" + w + "op' must be mode, use, guess, add, del or clear, not " + name);
    }
    log.push_back(std::move(entry));
  }
  return log;
}

// The tab's table after the actions, with everything the dialog shows and the two buttons give.
Json runBlueprint(const Json& a) {
  const Unit unit = unitArg(a);
  Blueprint bp = blueprintArg(a, unit);
  // The actions run first, so the profile, summary, program and fit all reflect the edited table.
  Json log = runOps(bp, memberOf(a, "ops"), unit);
  const Settings s = programSettingsArg(a, unit);
  const Profile p = stepProfile(bp, unit);
  const Summary sum = summarize(bp, p, s, unit);
  const std::string editor = textArg(a, "editor", "");
  // An editor holding only spaces, tabs and line breaks counts as empty, and writeProgram receives
  // that flag.
  const bool empty = editor.find_first_not_of(" \t\r\n") == std::string::npos;
  const ProgramResult prog = writeProgram(p, s, unit, empty);
  const StockResult fit = fitStock(p, s, unit);
  // program and fit each hold either their result with a message or only err, chosen by their ok
  // flags.
  return {{"bp", blueprintJson(bp)},
          {"log", std::move(log)},
          {"profile", profileJson(p, unit)},
          {"summary", {{"part", sum.part}, {"stock", sum.stock}, {"msgs", sum.msgs}}},
          {"program", prog.ok ? Json{{"lines", prog.lines}, {"msg", msgText(prog.msg, unit)}}
                              : Json{{"err", msgText(prog.msg, unit)}}},
          {"fit", fit.ok ? Json{{"settings", settingsJson(fit.settings)}, {"msg", msgText(fit.msg, unit)}}
                         : Json{{"err", msgText(fit.msg, unit)}}}};
}

// The step profile on the simulator graph: both sides of the centre line in screen pixels and
// the label's place, when shown on a lathe with steps.
Json blueprintOverlay(const Json& a) {
  const Unit unit = unitArg(a);
  const Blueprint bp = blueprintArg(a, unit);
  const Settings s = programSettingsArg(a, unit);
  Json answer{{"paths", Json::array()}, {"label", nullptr}};
  // Nothing is drawn while the table is hidden, the machine is not a lathe or there are no rows;
  // the view record is required only past these checks.
  if (!bp.show || !isLathe(s) || bp.rows.empty()) return answer;
  const Profile p = stepProfile(bp, unit);
  // A path needs at least two points.
  if (p.pts.size() < 2) return answer;
  const Json& v = memberOf(a, "view");
  if (!v.is_object()) throw BadArgs("'view' must be a record {yaw, pitch, s, px, py, w, h}");
  ViewState view;
  view.yaw = numberIn(v, "yaw", "view.", 0);
  view.pitch = numberIn(v, "pitch", "view.", 0);
  view.s = numberIn(v, "s", "view.", 50);
  view.px = numberIn(v, "px", "view.", 0);
  view.py = numberIn(v, "py", "view.", 0);
  // Missing view members take defaults, such as an 800 × 600 screen.
  view.width = numberIn(v, "w", "view.", 800);
  view.height = numberIn(v, "h", "view.", 600);
  // Any flip setting other than -1 draws unflipped.
  const int flip = s.flip == -1 ? -1 : 1;
  // Two paths are drawn, the second with the first coordinate negated, mirroring the profile
  // across the centre line; each path is a flat list x, y, x, y of screen pixels.
  for (double sign : {1.0, -1.0}) {
    Json path = Json::array();
    for (const auto& q : p.pts) {
      const ScreenPt at = project(view, latheViewPoint(sign * q[0], q[1], flip));
      path.push_back(at.x);
      path.push_back(at.y);
    }
    answer["paths"].push_back(std::move(path));
  }
  // Near the middle of the part, at its largest diameter.
  const ScreenPt at = project(view, latheViewPoint(p.maxd / 2, -p.len / 2, flip));
  answer["label"] = Json::array({at.x, at.y});
  return answer;
}

}  // namespace

// Each of these methods takes the arguments alone, so none reads or keeps the caller's analysis
// state.
void addBlueprintMethods(Registry& methods) {
  methods["blueprintText"] = textDimensions;
  methods["blueprintDimensions"] = pageDimensions;
  methods["blueprintTurnWords"] = turnWords;
  methods["blueprintRun"] = runBlueprint;
  methods["blueprintOverlay"] = blueprintOverlay;
}

}  // namespace tvx::api
