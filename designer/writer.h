#pragma once
// The program writer of the Part Designer: the drawing and the operation list turned into a
// lathe program in the shop's style (one block per tool; G71/G72 roughing whose P/Q contour
// G70 reuses, or every pass written out; facing, drilling, tapping, threading, grooving and
// parting off), the checks of the drawing as warnings, the roughing preview of the canvas,
// the Settings a program made in a new tab brings along, and the notes under the list.
#include <optional>
#include <string>
#include <vector>

#include "designer/geometry.h"
#include "designer/model.h"
#include "machine/settings.h"

namespace tvx::designer {

/// The order of the approach rapids: "zx" Z first (the default), "xz" X first, "xz1" together.
enum class Approach { ZFirst, XFirst, Together };

/// The writer preferences of the page's preferences record.
struct WriterPrefs {
  Approach app = Approach::ZFirst;
  bool nown = true;  ///< the N number on its own line with the title; false = it leads the G50 line
};

/// What the writer warns about. The program is still written.
enum class WarningKind {
  DrawFirst,             ///< "Draw the OD (and bore) first – pick ╱ Line or ▭ Shape"
  OdNotAtFace,           ///< "The OD should start at Z0 (the face)"
  OdBiggerThanStock,     ///< "The OD is bigger than the stock"
  OdNarrows,             ///< "The OD gets smaller toward the chuck somewhere – …"
  BoreNotAtFace,         ///< "The bore should start at Z0 (the face)"
  StockSolid,            ///< "The stock is solid – drill a hole for the bore first (not in this program)"
  BoreSmallerThanStock,  ///< "The bore is smaller than the stock bore"
  BoreWidens,            ///< "The bore gets bigger toward the chuck somewhere – …"
  FaceRoughingForward,  ///< "Front face roughing (G72) needs a profile that only steps toward the chuck – …"
  DrillTooBig,          ///< "The drill is bigger than the stock"
  TapNoPitch,           ///< "Pick the tap’s thread (or enter its pitch)"
  ThreadNoSize,         ///< "Pick the thread (or enter its major Ø and pitch)"
  ThreadEndNotPast,     ///< "Thread: the end Z must be past the start Z"
  ThreadTooBig,         ///< "Thread: the major Ø is bigger than the stock"
  ThreadNeedsBore,      ///< "Thread: an inside thread needs a bore"
  GrooveBottomOutside,  ///< "Groove: the bottom Ø is outside the part"
  GrooveNeedsBore,      ///< "Groove: an I.D. groove needs a bore"
  PartOffLength,        ///< "Part off: the part length should be a negative Z (past the face)"
  NothingOn,            ///< "No operations are on – add one under Machining"
};

/// The warning as the notes and the toasts show it.
std::string warningText(WarningKind kind);

/// A written program: its lines and the warnings, each once, in the order they were found.
struct Program {
  std::vector<std::string> lines;
  std::vector<WarningKind> warnings;
};

/// Writes the program for the drawing, the operations and the program settings of `s`;
/// `arcRev` is the machine's reversed arc direction, `unit` the program's unit. Changes nothing.
Program writeProgram(const DesignerState& s, const WriterPrefs& prefs, bool arcRev, Unit unit);

/// True when the output buttons refuse the program (nothing to cut at all).
bool refusesOutput(const Program& p);

/// The profile of a side as the writer cuts it: the cut range kept, its ends without corners,
/// and the finishing operation's corner break put on.
Profile preparedProfile(const DesignerState& s, Side side);

// ---- The canvas preview of the roughing passes ----

/// One pass line from (`x0`, `z0`) to (`x1`, `z1`), diameters.
struct PreviewPass {
  double x0 = 0, z0 = 0, x1 = 0, z1 = 0;
};

/// The roughing passes of both sides.
struct Preview {
  std::vector<PreviewPass> od, bo;
};

/// The passes of the active roughing operations, at most 400 a side: vertical ones for a
/// front-face roughing of the OD, else horizontal ones as the written-out passes make them,
/// without the stock allowances.
Preview roughingPreview(const DesignerState& s);

// ---- Output ----

/// The program as one text, lines joined by line feeds.
std::string programText(const std::vector<std::string>& lines);

/// What "⤵ Insert into program" puts into an editor that holds text: the program without its
/// "%" lines, its program-number line and its M30.
std::vector<std::string> insertLines(const std::vector<std::string>& lines);

/// The jaw-grip rule's finding when the program goes into a new tab.
struct GripNote {
  enum Kind { None, TooLong, Set } kind = None;
  double zmin = 0;  ///< the smallest Z of both profiles, 0 at most
  double room = 0;  ///< stock length less face stock, |zmin| and .125
};

/// "⚠ The part runs to Z{zmin} – …" or "Jaw grip set to {room} …"; empty for None.
std::string gripText(const GripNote& g, Unit unit);

/// The Settings a new tab gets from the stock (diameter, bore, length, face stock, part kind,
/// part stock on, no journals or recess, not sized from the program) and the jaw grip.
struct NewTab {
  Settings settings;
  GripNote grip;
};
NewTab newTabSettings(const DesignerState& s, Settings settings);

/// "Program made in a new tab – press ▶ Play to watch it", noting the warnings when there are some.
std::string madeText(bool warnings);

/// "Program inserted – press ▶ Play to watch it".
std::string insertedText();

// ---- Notes ----

/// One line of the notes under the list; `whole` names the side whose "Whole profile" button
/// stands on it.
struct NoteLine {
  std::string text;
  std::optional<Side> whole;
};

/// The cut-range summary per side, the hint, then every warning after ⚠ (or "✓ Ready to make
/// the program").
std::vector<NoteLine> machiningNotes(const DesignerState& s, const Program& p);

/// The note of a Tap or Thread tile (pitch, tap drill or thread height and diameters); empty
/// for other kinds and for a thread without a size.
std::string tileNote(const Operation& op, Unit unit);

}  // namespace tvx::designer
