#pragma once
// The rules of the Stock & Machine dialog, kept apart from its mark-up: which boxes a machine
// type and part kind show, how the boxes are filled, what switching the machine type does to
// them, and Apply's checks and copying into Settings.
#include <map>
#include <string>
#include <vector>

#include "machine/settings.h"

namespace tvx {

/// The state of the dialog's controls. Number boxes hold the text the user typed.
struct DialogForm {
  std::string type = "lathe";                ///< machine type selector
  std::string kind = "hole";                 ///< part kind selector: bar, hole, heads, journals
  std::map<std::string, std::string> boxes;  ///< number boxes by field name (a, b, c, id, …)
  std::string stp;                           ///< the journal list box
  int crash = 1, stock = 0, chuck = 0;       ///< switches
  int sr = 1;                                ///< steady-rest selector: 1, 2 or 0
  int arcRev = 0;                            ///< arc direction selector
  int rce = 2, stpe = 2;                     ///< "Recess on", "Journals on"
  TypeMemories tmem;                         ///< the per-type memory as the dialog left it
};

/// Every number box of the dialog in its order on screen.
const std::vector<std::string>& dialogBoxes();

/// The number boxes shown for a machine type and part kind.
std::vector<std::string> shownBoxes(const std::string& type, const std::string& kind);

/// The part kind the dialog shows for a record (journals, heads, hole or bar).
std::string partKind(const Settings& s);

/// The dialog as opened on a record: every box from its field (absent 0, blend radius 0.25,
/// End B workshift = `fa` when `fa2` is not set), rest selector, kind and switches.
DialogForm openForm(const Settings& s);

/// The text a number box shows for a value ("2.5", "0.0625", "-130").
std::string boxText(double value);

/// Switching the machine type: the old type's size and home boxes go into the form's memory,
/// then the boxes take the new type's defaults overlaid by what is remembered for it.
DialogForm switchType(const DialogForm& form, const std::string& newType, Unit unit);

/// A box that failed a check and the message it failed with.
struct BoxError {
  std::string field;
  std::string message;
};

/// What Apply did: refused with marked boxes, or the new Settings with its notes.
struct ApplyResult {
  bool ok = false;
  std::vector<BoxError> errors;       ///< failing boxes in screen order (a box may fail twice)
  std::vector<std::string> messages;  ///< the distinct messages, in order, one per line
  Settings settings;                  ///< the record after Apply (the old one when refused)
  std::string note;                   ///< "Min Z travel widened …" when it was, else empty
};

/// Apply: checks the boxes and, when they pass, copies the form into a copy of `s`.
ApplyResult applyForm(const Settings& s, const DialogForm& form);

/// The master "Stock & workholding – all on / off" state: "on", "off" or "mixed".
std::string workholdingState(int stock, int chuck, int sr);

/// The master switch turned on or off: stock, chuck and rest together; the rest comes back at `srOn`.
Settings setWorkholding(Settings s, bool on);

}  // namespace tvx
