#pragma once
// Blueprint → Part: the numbers printed on a customer drawing read into dimensions (from a
// PDF's own text or from the words of the number reader), and a small table of turned steps
// made from them into an outside profile, a stock size and a G71/G70 program. The page only
// loads the drawing and the libraries and shows what this hands it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/numfmt.h"
#include "machine/settings.h"

namespace tvx::bp {

// ---- Dimensions ----

/// What a number on the drawing measures.
enum class DimKind { Dia, Len, Rad, Ch };

/// One dimension read off the drawing; the value is positive, rounded to 4 decimals.
struct Dim {
  DimKind kind = DimKind::Len;
  double value = 0;
  bool operator==(const Dim&) const = default;
};

/// The record name of a kind: "dia", "len", "rad", "ch".
const char* kindName(DimKind kind);

/// The kind of a record name; nothing for another text.
std::optional<DimKind> kindOf(std::string_view name);

/// The kind as the user reads it: "Ø", "length", "R", "chamfer".
const char* kindLabel(DimKind kind);

/// The dimensions one text of the drawing gives (a PDF text item or a recognised word); title
/// blocks, dates, tolerances and notes give none.
std::vector<Dim> readDimensions(std::string_view text);

/// A chip's text: "Ø1.5", "2.", "R.25", ".06 × 45°" (program number style).
std::string chipText(const Dim& d, Unit unit);

/// A box on the drawing: left, top, right, bottom in the drawing's pixels (y down).
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const Box&) const = default;
};

/// A number on the drawing the user can click: its text, where it is, what it gives.
struct Hit {
  std::string text;
  Box box;
  std::vector<Dim> dims;
  std::string title;  ///< the tooltip: "{text} – click to use Ø 1.5, …"
};

/// What a page of the drawing gave.
struct PageDims {
  std::vector<Hit> hits;
  std::vector<Dim> dims;           ///< every hit's dimensions, in hit order
  int turn = 0;                    ///< the turn (90, 180, 270) that makes the text read upright; 0 none
  bool needOcr = false;            ///< a PDF page without any text: the number reader must read it
  std::vector<std::string> notes;  ///< the texts of the dimension list
};

/// The distinct values of one kind, ascending.
std::vector<double> groupValues(const std::vector<Dim>& dims, DimKind kind);

// ---- A PDF page's text ----

/// PDF.js's 2-D transform [a, b, c, d, e, f].
using Transform = std::array<double, 6>;

/// One text item as PDF.js gives it.
struct TextItem {
  std::string str;
  Transform transform{1, 0, 0, 1, 0, 0};
  std::optional<double> width;  ///< in PDF units; absent or 0 = estimated from the characters
};

/// The text items of one PDF page shown with the view transform at `scale`.
struct PdfPage {
  Transform view{1, 0, 0, 1, 0, 0};
  double scale = 1;
  std::vector<TextItem> items;
  std::vector<Box> ignore;  ///< areas whose numbers are ignored, in box coordinates
};

/// The product of two transforms as PDF.js multiplies them (m1 applied after m2).
Transform multiply(const Transform& m1, const Transform& m2);

/// An item's box on the view and its reading angle (0, 90, 180 or 270, clockwise turns).
struct PlacedText {
  Box box;
  int angle = 0;
};
PlacedText placeText(const TextItem& item, const Transform& view, double scale);

/// The dimensions of a PDF page's text: hits, the automatic turn, the list's notes.
PageDims pdfDimensions(const PdfPage& page, Unit unit = Unit::Inch);

// ---- Recognised words ----

/// A word as the number reader returns it from one pass.
struct OcrWord {
  std::string text;
  Box box;  ///< in the pass's (turned) image
  double confidence = 0;
};

/// One recognition pass: the image turned clockwise by `turn` (0, 90 or 270) and its words.
struct OcrPass {
  int turn = 0;
  std::vector<OcrWord> words;
};

/// A kept word: cleaned text, box in the upright image, score (confidence + 100), its pass.
struct KeptWord {
  std::string text;
  Box box;
  double score = 0;
  int turn = 0;
};

/// The cleaned text of a recognised word when it looks like a dimension; nothing otherwise.
std::optional<std::string> cleanWord(std::string_view raw);

/// A box of the image turned clockwise by `turn` mapped back to the upright image (w × h).
Box boxToUpright(const Box& b, int turn, double w, double h);

/// A box of the upright image (w × h) on the image turned clockwise by `turn` (0, 90, 180, 270).
Box turnBox(const Box& b, int turn, double w, double h);

/// The words of three passes cleaned, turned back upright and freed of overlaps (best score
/// kept).
std::vector<KeptWord> keepWords(const std::vector<OcrPass>& passes, double w, double h);

/// The turn that makes most numbers read upright after a fresh recognition (90 or 270), or 0.
int ocrTurn(const std::vector<KeptWord>& words);

/// The dimensions of kept words: hits titled as read by the number reader, and the list's notes.
PageDims ocrDimensions(const std::vector<KeptWord>& words, const std::vector<Box>& ignore,
                       Unit unit = Unit::Inch);

/// True when the box's centre lies in one of the areas.
bool ignored(const Box& box, const std::vector<Box>& areas);

// ---- The number reader's image ----

/// Cleans an RGBA image in place for the number reader: grey, long lines erased, text
/// thickened (each pixel the darkest of its 3 × 3 neighbourhood).
void cleanOcrImage(uint8_t* rgba, int w, int h);

// ---- Messages ----

/// Every message of the steps, the fill and the two buttons; the text is made from the kind.
enum class MsgKind {
  EnterDiameter,    ///< "Step {n}: enter a diameter"
  EnterLength,      ///< "Step {n}: enter a {distance from the face | length}"
  OutOfOrder,       ///< "Step {n}: ends at {a} but the step before ends at {b} – …"
  FrontSmaller,     ///< "Step {n}: front {chamfer | radius} made smaller to fit ({a})"
  GetsSmaller,      ///< "Some steps get smaller toward the chuck – …"
  ClickSizeBox,     ///< "Click the size box (front edge or fillet) where this goes, …"
  Added,            ///< "Added {n} step(s) from the Ø dimensions, smallest first – …"
  ImportFirst,      ///< "Import a drawing first"
  ScannerNoDia,     ///< "The scanner can’t read the Ø sign, …"
  NoDiameters,      ///< "No diameters (Ø) were found on this drawing – …"
  FillStepsFirst,   ///< "Fill in the steps first"
  NeedsBigger,      ///< "G71 needs diameters that only get bigger toward the chuck – …"
  SwitchToLathe,    ///< "Switch Stock & Machine to Lathe first"
  StockSet,         ///< "Stock set to Ø{a} × {b} {unit} (part + jaw grip + a little extra)"
  ProgramInserted,  ///< "G71 roughing + G70 finishing inserted – press ▶ Play to watch it"
};

/// One message with what it names.
struct Msg {
  MsgKind kind = MsgKind::FillStepsFirst;
  int n = 0;            ///< the step number, or a count
  double a = 0, b = 0;  ///< the sizes it names
  bool alt = false;     ///< "length" instead of "distance from the face"; "radius" instead of "chamfer"
  bool operator==(const Msg&) const = default;
};

/// The message's text; numbers in the program number style of `unit`.
std::string msgText(const Msg& m, Unit unit);

// ---- Steps ----

/// One turned step as typed: diameter, length (or distance from the face), front and back
/// edge kind ("", "ch", "r") and size.
struct Row {
  std::string d, l, ft, fs, bt, bs;
  bool operator==(const Row&) const = default;
};

/// The tab's blueprint table.
struct Blueprint {
  std::string mode = "cum";  ///< "cum": distances from the end face; "step": each step's own length
  std::vector<Row> rows;
  int show = 1;  ///< 1 = draw the part on the simulator graph
  bool operator==(const Blueprint&) const = default;
};

/// A program move of the profile, to a radius and Z: G1, or G2/G3 with its radius.
struct ProfileMove {
  int g = 1;
  double r = 0, z = 0;
  double arcR = 0;
};

/// The outside profile the steps make.
struct Profile {
  std::vector<std::array<double, 2>> pts;  ///< (radius, Z) for drawing, arcs in 12 chords
  std::vector<ProfileMove> moves;          ///< from the axis at Z0 back to the axis
  double len = 0;                          ///< part length
  double maxd = 0;                         ///< largest diameter
  bool smaller = false;                    ///< some step gets smaller toward the chuck
  std::vector<Msg> msgs;                   ///< what the user should know
};

/// The profile of the steps; a missing or out-of-order size leaves it empty with its message.
Profile stepProfile(const Blueprint& bp, Unit unit);

/// The lines under the steps.
struct Summary {
  std::string part;   ///< "Finished part: 2 steps · largest Ø 1.5 in · length 2. in"; "" without a profile
  std::string stock;  ///< "Stock now: Ø2.5 × 3.5 in"
  std::vector<std::string> msgs;  ///< the profile's messages, shown after ⚠
};
Summary summarize(const Blueprint& bp, const Profile& p, const Settings& s, Unit unit);

/// The rows after the length mode changed to `to` ("cum" or "step").
Blueprint switchMode(Blueprint bp, const std::string& to, Unit unit);

/// A step box: "d", "l", "ft", "fs", "bt" or "bs".
struct Focus {
  int row = -1;
  std::string box;
};

/// What filling a box did.
struct FillResult {
  Blueprint bp;
  bool done = false;
  std::optional<Msg> msg;     ///< a refusal ("Click the size box …")
  Focus filled;               ///< the box that was filled (it flashes)
  std::optional<Focus> next;  ///< the next enabled number box, which gets the focus
};

/// The dimension a hit box gives for the focused box.
Dim chooseDim(const std::vector<Dim>& dims, const std::optional<Focus>& focus);

/// Puts a dimension into the focused box, else where it belongs.
FillResult useDim(Blueprint bp, const Dim& dim, const std::optional<Focus>& focus, Unit unit);

/// "✨ Fill from drawing": rows from the diameters found, or why not.
struct GuessResult {
  Blueprint bp;
  bool done = false;
  Msg msg;
};
GuessResult guessSteps(Blueprint bp, const std::vector<Dim>& dims, bool drawing, bool ocr, Unit unit);

/// "Make stock fit this part": the Settings and the message, or the refusal.
struct StockResult {
  bool ok = false;
  Settings settings;
  Msg msg;  ///< the toast, or the refusal
};
StockResult fitStock(const Profile& p, Settings s, Unit unit);

/// "⤵ Insert G71/G70 program": the lines to write, or the refusal.
struct ProgramResult {
  bool ok = false;
  std::vector<std::string> lines;
  Msg msg;  ///< the closing toast, or the refusal
};
ProgramResult writeProgram(const Profile& p, const Settings& s, Unit unit, bool editorEmpty);

}  // namespace tvx::bp
