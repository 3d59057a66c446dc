// The built-in library: every row the dictionary knows, in table order, and the general
// help texts, written for an operator at the control.
#include "engine/code_library.h"

#include <map>

namespace tvx {
namespace {

using Blocks = std::vector<CodeBlock>;

// An empty block: rows give it as their single block ({kAlone}), so they carry one block with no
// words rather than an empty list of blocks. G17, G80, M5 and every user-output row are examples.
const CodeBlock kAlone{};  // a code used by itself on its line

// The remark tail for machine-builder codes. The builder lambda in buildRows either uses it alone
// or appends it after a code-specific sentence. It is a plain C string, so it is converted to
// std::string before any concatenation.
const char* const kBuilder =
    "Machine-builder code: this is the usual meaning, but check your machine’s manual.";

// Words shared by several rows.
const CodeField kFeed{"F", "Feed rate"};
// P and Q name the first and last N numbers of a contour. They are shared by G70's single block
// and by kProfileBlock, so the finishing cycle and the roughing cycles describe P and Q with
// identical words.
const CodeField kFirstN{"P", "First profile block N"};
// Paired with kFirstN everywhere it appears; the two are always listed P before Q.
const CodeField kLastN{"Q", "Last profile block N"};
// R as a retract amount. It appears in the first block of G71, G72, G74 and G75, while other rows
// give R their own meanings (R plane, radius, taper, pass count).
const CodeField kRetract{"R", "Retract amount"};

// The second block shared by G71, G72 and G73: P, Q, the diameter finish allowance U, the Z
// allowance W and the feed, in that order. Changing it changes all three rows at once.
const CodeBlock kProfileBlock{
    kFirstN, kLastN, {"U", "X finish allowance (diameter)"}, {"W", "Z finish allowance"}, kFeed};

// Builds the word list of G0 (feed false) and G1 (feed true). The only difference is the trailing
// F, so G0 gets five words and G1 six.
CodeBlock linearMove(bool feed) {
  // Words in display order: absolute X and Z, lathe incrementals U and W, then the mill's Y.
  CodeBlock b{{"X", "X position"},
              {"Z", "Z position"},
              {"U", "X incremental (lathe)"},
              {"W", "Z incremental (lathe)"},
              {"Y", "Y position (mill)"}};
  // F is appended last, so a feed move's list ends with the feed rate, as kArc does.
  if (feed) b.push_back(kFeed);
  // Returned by value; each call makes a fresh block for its row.
  return b;
}

// Shared unchanged by G2 and G3; only the row name tells the direction. R is listed after I, J and
// K as their alternative, and F is last.
const CodeBlock kArc{{"X", "End X"},
                     {"Z", "End Z"},
                     {"Y", "End Y (mill)"},
                     {"I", "Arc center offset X (radius)"},
                     {"J", "Arc center offset Y (mill)"},
                     {"K", "Arc center offset Z"},
                     {"R", "Arc radius (instead of I J K)"},
                     kFeed};

// Word list for the reference returns. G28 calls it with true and G30 with false, so only G28
// lists Y.
CodeBlock referenceReturn(bool withY) {
  // The X pair comes first, absolute then incremental.
  CodeBlock b{{"X", "Via X"}, {"U", "Via X incremental"}};
  // When wanted, Y is placed between the X words and the Z words, so the list reads X, U, Y, Z, W
  // for G28 and X, U, Z, W for G30.
  if (withY) b.push_back({"Y", "Via Y (mill)"});
  // Z and W are pushed after the optional Y, keeping axis order the same with or without it.
  b.push_back({"Z", "Via Z"});
  b.push_back({"W", "Via Z incremental"});
  // The finished list is returned by value into the row.
  return b;
}

// Mill drilling cycles: hole position, bottom and R plane, then the cycle's own words.
CodeBlock drilling(std::vector<CodeField> extra) {
  // Every mill drilling row starts with these four words in this order, whatever else it takes.
  CodeBlock b{{"X", "Hole X"}, {"Y", "Hole Y"}, {"Z", "Hole bottom"}, {"R", "R plane"}};
  // The cycle's own words follow R in the order given. For example, G83 passes {Q, F} and so lists
  // X, Y, Z, R, Q, F; G84 passes only its F.
  b.insert(b.end(), extra.begin(), extra.end());
  // The extra vector was taken by value and its fields were copied in, so callers can pass a
  // braced list directly.
  return b;
}

// "M51", "Work offset 54": text and a number, joined by appending (g++ 12 warns wrongly on "M" + string).
std::string numbered(const char* text, int n) {
  // Starts from the C string, so the text keeps any trailing space the caller wrote. "Work offset
  // " with 54 gives "Work offset 54".
  std::string out = text;
  // std::to_string writes the plain decimal with no padding. So numbered("M", 50 + 3) is "M53" and
  // numbered("User output ", 3) is "User output 3".
  out += std::to_string(n);
  return out;
}

// Builds the full table once, in display order: the G rows, the work offsets, the remaining G
// rows, then the M rows in rising number, with the numbered user-code ranges generated by loops
// between the fixed lists. Several codes appear twice (G73, G90, G94, G98, G99, M10, M11, M12,
// M13, M21, M85/M80 meanings). Such pairs are told apart only by the third field's letter, which
// the help keys such as "G90|L" and "G90|M" also use.
std::vector<LibraryRow> buildRows() {
  // Each row holds the code, its name, the letter, its list of word blocks and a remark. Rows with
  // more than one block (G71, G72, G73, G74, G75, G76) list their blocks in the order the code's
  // lines are written. "G50 S" is a separate row from "G50" because the same G code takes
  // different words.
  std::vector<LibraryRow> rows = {
      {"G0", "Rapid move", "B", {linearMove(false)}, ""},
      {"G1", "Linear feed move", "B", {linearMove(true)}, ""},
      {"G2", "Arc clockwise", "B", {kArc}, ""},
      {"G3", "Arc counter-clockwise", "B", {kArc}, ""},
      {"G4",
       "Dwell (pause)",
       "B",
       {{{"X", "Seconds"}, {"U", "Seconds"}, {"P", "Milliseconds (whole number)"}}},
       ""},
      {"G17", "XY plane", "M", {kAlone}, ""},
      {"G18", "ZX plane", "B", {kAlone}, ""},
      {"G19", "YZ plane", "M", {kAlone}, ""},
      {"G20", "Inch units", "B", {kAlone}, ""},
      {"G21", "Millimeter units", "B", {kAlone}, ""},
      {"G28", "Return to reference (home)", "B", {referenceReturn(true)}, ""},
      {"G30", "2nd reference return", "B", {referenceReturn(false)}, ""},
      {"G32",
       "Thread cutting (one pass)",
       "L",
       {{{"X", "End X (diameter)"},
         {"Z", "End Z"},
         {"U", "End X incremental"},
         {"W", "End Z incremental"},
         {"F", "Thread lead (pitch)"}}},
       ""},
      {"G40", "Cancel cutter / nose comp", "B", {kAlone}, ""},
      {"G41", "Comp left", "B", {{{"D", "Offset number"}}}, ""},
      {"G42", "Comp right", "B", {{{"D", "Offset number"}}}, ""},
      {"G43", "Tool length comp +", "M", {{{"H", "Length offset number"}, {"Z", "Z position"}}}, ""},
      {"G49", "Cancel tool length comp", "M", {kAlone}, ""},
      {"G50",
       "Coordinate system preset",
       "L",
       {{{"X", "X position now (diameter)"}, {"Z", "Z position now"}}},
       ""},
      {"G50 S", "Spindle speed clamp", "L", {{{"S", "Maximum RPM"}}}, ""},
      {"G53",
       "Machine coordinate move",
       "B",
       {{{"X", "Machine X"}, {"Y", "Machine Y"}, {"Z", "Machine Z"}}},
       ""},
  };
  // G54 to G59 are generated here rather than listed, so they land after G53 and before G61 in
  // table order.
  for (int n = 54; n <= 59; ++n) {
    // For n = 56 this gives code "G56" and name "Work offset 56", with one empty block and no
    // remark.
    rows.push_back({numbered("G", n), numbered("Work offset ", n), "B", {kAlone}, ""});
  }
  // The rest of the G codes from G61 on. Both rows of each doubled code sit next to each other
  // (G73 twice, G90, G94, G98 and G99 each as a pair), so the table shows them side by side.
  const std::vector<LibraryRow> more = {
      {"G61", "Exact stop mode", "M", {kAlone}, ""},
      {"G64", "Cutting (smooth) mode", "M", {kAlone}, ""},
      {"G70", "Finishing cycle", "L", {{kFirstN, kLastN}}, ""},
      {"G71",
       "Rough turning cycle (OD / ID)",
       "L",
       {{{"U", "Depth of cut per pass (radius)"}, kRetract}, kProfileBlock},
       ""},
      {"G72", "Rough facing cycle", "L", {{{"W", "Depth of cut per pass (Z)"}, kRetract}, kProfileBlock}, ""},
      {"G73",
       "Pattern repeat cycle",
       "L",
       {{{"U", "Total X relief (radius)"}, {"W", "Total Z relief"}, {"R", "Number of passes"}},
        kProfileBlock},
       ""},
      {"G73", "Peck drilling (chip break)", "M", {drilling({{"Q", "Peck depth"}, kFeed})}, ""},
      {"G74",
       "Peck drill / face groove",
       "L",
       {{kRetract},
        {{"X", "End X (diameter)"},
         {"Z", "Depth Z"},
         {"P", "X peck (×1000)"},
         {"Q", "Z peck (×1000)"},
         {"R", "Relief at end"},
         kFeed}},
       ""},
      {"G75",
       "Peck groove (OD / ID)",
       "L",
       {{kRetract},
        {{"X", "End X (diameter)"},
         {"Z", "End Z"},
         {"P", "X peck (×1000)"},
         {"Q", "Z step-over (×1000)"},
         {"R", "Relief at end"},
         kFeed}},
       ""},
      {"G76",
       "Threading cycle (multi-pass)",
       "L",
       {{{"P", "Finish passes + chamfer + angle (e.g. 020060)"},
         {"Q", "Minimum cut depth (×1000)"},
         {"R", "Finish allowance"}},
        {{"X", "Minor diameter"},
         {"Z", "End Z"},
         {"R", "Taper (radius)"},
         {"P", "Thread height (×1000)"},
         {"Q", "First cut depth (×1000)"},
         {"F", "Lead (pitch)"},
         {"K", "Thread height (alternative to P)"},
         {"D", "First cut depth (alternative to Q)"}}},
       ""},
      {"G80", "Cancel canned cycle", "B", {kAlone}, ""},
      {"G81", "Drilling", "M", {drilling({kFeed})}, ""},
      {"G82", "Drilling with dwell", "M", {drilling({{"P", "Dwell (ms)"}, kFeed})}, ""},
      {"G83", "Peck drilling (full retract)", "M", {drilling({{"Q", "Peck depth"}, kFeed})}, ""},
      {"G84", "Tapping", "M", {drilling({{"F", "Feed (pitch × RPM)"}})}, ""},
      {"G85", "Boring (feed out)", "M", {drilling({kFeed})}, ""},
      {"G90",
       "Turning cycle (straight / taper)",
       "L",
       {{{"X", "Cycle end X (diameter)"}, {"Z", "Cycle end Z"}, {"R", "Taper (radius, signed)"}, kFeed}},
       ""},
      {"G90", "Absolute mode", "M", {kAlone}, ""},
      {"G91", "Incremental mode", "B", {kAlone}, ""},
      {"G92",
       "Threading cycle (canned)",
       "L",
       {{{"X", "Thread end X (diameter)"},
         {"Z", "Thread end Z"},
         {"R", "Taper (radius)"},
         {"F", "Lead (pitch)"}}},
       ""},
      {"G94",
       "Facing cycle",
       "L",
       {{{"X", "Cycle end X (diameter)"}, {"Z", "Cycle end Z"}, {"R", "Taper"}, kFeed}},
       ""},
      {"G94", "Feed per minute", "M", {kAlone}, ""},
      {"G95", "Feed per revolution", "M", {kAlone}, ""},
      {"G96", "Constant surface speed", "L", {{{"S", "Surface speed (SFM or m/min)"}}}, ""},
      {"G97", "Constant RPM", "L", {{{"S", "Spindle speed (RPM)"}}}, ""},
      {"G98", "Feed per minute", "L", {kAlone}, ""},
      {"G98", "Return to initial plane", "M", {kAlone}, ""},
      {"G99", "Feed per revolution", "L", {kAlone}, ""},
      {"G99", "Return to R plane", "M", {kAlone}, ""},
  };
  // Appended after the work offsets to keep numeric order in the table.
  rows.insert(rows.end(), more.begin(), more.end());

  // M rows. Codes without a general help text are the machine builder's: their remark says
  // what they usually do and that the manual decides.
  auto builder = [](std::string what) {
    // An empty text gives only kBuilder. A text gives it followed by one space and kBuilder, for
    // example "Releases the rotary axis brake before it indexes." plus the builder sentence. The
    // empty case is handled apart so the remark does not start with a space.
    return what.empty() ? std::string(kBuilder) : what + " " + kBuilder;
  };
  // The single S word shared by M3 and M4.
  const CodeBlock spindleSpeed{{"S", "Spindle speed"}};
  // M rows from M0 to M50. An empty remark leaves the code to the general help text where
  // helpTexts has one. Pairs such as M10 and M11 have two rows with different letters, each with
  // its own builder remark.
  const std::vector<LibraryRow> mRows = {
      {"M0", "Program stop", "B", {kAlone}, ""},
      {"M1", "Optional stop", "B", {kAlone}, ""},
      {"M2", "End of program", "B", {kAlone}, ""},
      {"M3", "Spindle forward (CW)", "B", {spindleSpeed}, ""},
      {"M4", "Spindle reverse (CCW)", "B", {spindleSpeed}, ""},
      {"M5", "Spindle stop", "B", {kAlone}, ""},
      {"M6", "Tool change", "M", {{{"T", "Tool number"}}}, ""},
      {"M7", "Mist coolant on", "B", {kAlone}, ""},
      {"M8", "Coolant on", "B", {kAlone}, ""},
      {"M9", "Coolant off", "B", {kAlone}, ""},
      {"M10",
       "Chuck clamp",
       "L",
       {kAlone},
       builder("Closes the chuck jaws; the door or foot switch may have to be closed first.")},
      {"M10",
       "4th-axis brake on",
       "M",
       {kAlone},
       builder("Clamps the rotary axis so it cannot move under cutting load.")},
      {"M11",
       "Chuck unclamp",
       "L",
       {kAlone},
       builder("Opens the chuck jaws – the part is free, so never with the spindle turning.")},
      {"M11",
       "4th-axis brake off",
       "M",
       {kAlone},
       builder("Releases the rotary axis brake before it indexes.")},
      {"M12", "Air blast on", "L", {kAlone}, builder("")},
      {"M12", "5th-axis brake on", "M", {kAlone}, builder("")},
      {"M13", "Air blast off", "L", {kAlone}, builder("")},
      {"M13", "5th-axis brake off", "M", {kAlone}, builder("")},
      {"M14",
       "Spindle brake on",
       "L",
       {kAlone},
       builder("Holds the main spindle still, e.g. for live-tool work at a fixed angle.")},
      {"M15", "Spindle brake off", "L", {kAlone}, builder("")},
      {"M16", "Tool change (alternate)", "M", {kAlone}, builder("")},
      {"M17", "Turret rotation forward", "L", {kAlone}, builder("")},
      {"M18", "Turret rotation reverse", "L", {kAlone}, builder("")},
      {"M19",
       "Spindle orient",
       "B",
       {kAlone},
       builder("Stops the spindle at its fixed angle, e.g. for a tool change or to line up a part.")},
      {"M21",
       "Tailstock advance",
       "L",
       {kAlone},
       builder("Brings the tailstock center into the part; keep tools clear of the quill.")},
      {"M21", "User output 1 on", "M", {kAlone}, builder("")},
      {"M22", "Tailstock retract", "L", {kAlone}, builder("")},
      {"M23",
       "Thread pull-out (chamfer) on",
       "L",
       {kAlone},
       builder("Threading cycles pull the tool out at an angle at the end of the thread.")},
      {"M24",
       "Thread pull-out (chamfer) off",
       "L",
       {kAlone},
       builder("Threading cycles leave the thread straight up, with no pull-out chamfer – run it into a "
               "groove.")},
      {"M29",
       "Rigid tapping mode",
       "B",
       {kAlone},
       builder("Put it on the line before the tapping cycle, with the S speed, so the spindle and feed stay "
               "locked together.")},
      {"M30", "End of program and rewind", "B", {kAlone}, ""},
      {"M31", "Chip conveyor forward", "B", {kAlone}, builder("")},
      {"M32", "Chip conveyor reverse", "B", {kAlone}, builder("")},
      {"M33", "Chip conveyor stop", "B", {kAlone}, builder("")},
      {"M34", "Coolant nozzle down", "M", {kAlone}, builder("")},
      {"M35", "Coolant nozzle up", "M", {kAlone}, builder("")},
      {"M36",
       "Parts catcher on",
       "L",
       {kAlone},
       builder("Swings the catcher in – only once the cut-off tool is clear of its path.")},
      {"M37", "Parts catcher off", "L", {kAlone}, builder("")},
      {"M38",
       "Spindle speed variation on",
       "L",
       {kAlone},
       builder(
           "Varies the spindle speed slightly and continuously to break up chatter on long or thin parts.")},
      {"M39", "Spindle speed variation off", "L", {kAlone}, builder("")},
      {"M40", "Spindle gear neutral", "L", {kAlone}, ""},
      {"M41", "Spindle low gear", "B", {kAlone}, ""},
      {"M42", "Spindle high gear", "B", {kAlone}, ""},
      {"M43", "Spindle gear 3", "L", {kAlone}, ""},
      {"M44", "Spindle gear 4", "L", {kAlone}, ""},
      {"M48", "Feed/speed override on", "B", {kAlone}, builder("")},
      {"M49",
       "Feed/speed override off",
       "B",
       {kAlone},
       builder("The override knobs stop working until M48 – the program runs at 100 % whatever the operator "
               "sets.")},
      {"M50", "Pallet change sequence", "M", {kAlone}, builder("")},
  };
  // Appended before the generated user-output codes so that M51 follows M50.
  rows.insert(rows.end(), mRows.begin(), mRows.end());
  // Built once outside the loop; every generated "on" row carries this same remark.
  const std::string outputOn = builder("Optional user M-code – switches an output relay on.");
  // The matching remark for the generated "off" rows.
  const std::string outputOff = builder("Optional user M-code – switches an output relay off.");
  // Generates M51 to M58 as "User output 1 on" to "User output 8 on". For n = 8 the code is M58.
  for (int n = 1; n <= 8; ++n) {
    // The number is appended before " on", so the name reads "User output 8 on".
    rows.push_back({numbered("M", 50 + n), numbered("User output ", n) + " on", "B", {kAlone}, outputOn});
  }
  // M59 and M60 are pushed between the two loops so they keep numeric order between M58 and M61.
  rows.push_back({"M59", "Set output relay", "B", {{{"P", "Relay number"}}}, builder("")});
  // A single block-free row with only the builder remark.
  rows.push_back({"M60", "Pallet change", "M", {kAlone}, builder("")});
  // Generates M61 to M67 as "User output 1 off" to "User output 7 off"; this range has seven codes
  // where the "on" range has eight.
  for (int n = 1; n <= 7; ++n) {
    // For n = 1 this gives M61 "User output 1 off" with the shared off remark.
    rows.push_back({numbered("M", 60 + n), numbered("User output ", n) + " off", "B", {kAlone}, outputOff});
  }
  // M68 to M119. Every row here carries a builder remark, either with its own sentence or the bare
  // builder text.
  const std::vector<LibraryRow> mRows2 = {
      {"M68", "Chuck clamp", "L", {kAlone}, builder("")},
      {"M69",
       "Chuck unclamp",
       "L",
       {kAlone},
       builder("Opens the chuck – the part is free, so never with the spindle turning.")},
      {"M73", "Parts catcher in", "L", {kAlone}, builder("")},
      {"M74", "Parts catcher out", "L", {kAlone}, builder("")},
      {"M75", "Set G35 / probe reference", "L", {kAlone}, builder("")},
      {"M76", "Disable control display", "B", {kAlone}, builder("")},
      {"M77", "Enable control display", "B", {kAlone}, builder("")},
      {"M78",
       "Alarm if skip signal found",
       "B",
       {kAlone},
       builder("Used after a probing move: raises an alarm when the probe touched.")},
      {"M79",
       "Alarm if skip signal not found",
       "B",
       {kAlone},
       builder("Used after a probing move: raises an alarm when the probe never touched.")},
      {"M80", "Door open", "M", {kAlone}, builder("")},
      {"M81", "Door close", "M", {kAlone}, builder("")},
      {"M82", "Tool unclamp", "M", {kAlone}, builder("")},
      {"M83", "Air gun on", "M", {kAlone}, builder("")},
      {"M84", "Air gun off", "M", {kAlone}, builder("")},
      {"M85", "Door open", "L", {kAlone}, builder("")},
      {"M86", "Door close", "L", {kAlone}, builder("")},
      {"M88",
       "High-pressure coolant on",
       "B",
       {kAlone},
       builder("Check that the tool and its holder are made for through- or high-pressure coolant.")},
      {"M89", "High-pressure coolant off", "B", {kAlone}, builder("")},
      {"M95", "Sleep mode", "B", {kAlone}, builder("")},
      {"M96", "Jump if no input", "B", {kAlone}, builder("")},
      {"M97",
       "Local subprogram call",
       "B",
       {{{"P", "N number to call"}, {"L", "Repeat count"}}},
       builder(
           "Runs the lines from block N P of this same program as a subprogram, L times (once without L), "
           "until an M99 sends it back to the line after the call.")},
      {"M98", "Call subprogram", "B", {{{"P", "Program number"}, {"L", "Repeat count"}}}, ""},
      {"M99", "Subprogram end / return", "B", {{{"P", "Return to N number"}, {"L", "Repeat count"}}}, ""},
      {"M104", "Probe arm extend", "L", {kAlone}, builder("")},
      {"M105", "Probe arm retract", "L", {kAlone}, builder("")},
      {"M109",
       "Operator input",
       "B",
       {{{"P", "Variable number"}}},
       builder("Waits for the operator to type a value, which is stored in macro variable P.")},
      {"M110", "Tailstock chuck clamp", "L", {kAlone}, builder("")},
      {"M111", "Tailstock chuck unclamp", "L", {kAlone}, builder("")},
      {"M119", "Sub-spindle orient", "L", {kAlone}, builder("")},
  };
  // Appended before the generated M121 to M128 range to keep numeric order.
  rows.insert(rows.end(), mRows2.begin(), mRows2.end());
  // Generates M121 to M128, named "User M-code 1 (wait for finish)" through "User M-code 8 (wait
  // for finish)".
  for (int n = 1; n <= 8; ++n) {
    // The remark is built on each pass by the same builder call, so all eight rows share identical
    // text.
    rows.push_back({numbered("M", 120 + n),
                    numbered("User M-code ", n) + " (wait for finish)",
                    "B",
                    {kAlone},
                    builder("Optional user M-code – the program waits until the machine reports it done.")});
  }
  // The last fixed M rows, M130 to M198. The live tool and sub-spindle rows take their speed in P,
  // not in S as M3 and M4 do.
  const std::vector<LibraryRow> mRows3 = {
      {"M130", "Show media", "B", {kAlone}, builder("")},
      {"M131", "Show media off", "B", {kAlone}, builder("")},
      {"M133",
       "Live tool forward",
       "L",
       {{{"P", "Live tool RPM"}}},
       builder("Starts the driven tool at P RPM; the main spindle stays under C-axis or brake control.")},
      {"M134", "Live tool reverse", "L", {{{"P", "Live tool RPM"}}}, builder("")},
      {"M135", "Live tool stop", "L", {kAlone}, builder("")},
      {"M143", "Sub-spindle forward", "L", {{{"P", "RPM"}}}, builder("")},
      {"M144", "Sub-spindle reverse", "L", {{{"P", "RPM"}}}, builder("")},
      {"M145", "Sub-spindle stop", "L", {kAlone}, builder("")},
      {"M146",
       "Steady rest clamp",
       "L",
       {kAlone},
       builder("Closes the steady rest on the part; keep the tools on the right side of it from here on.")},
      {"M147", "Steady rest unclamp", "L", {kAlone}, builder("")},
      {"M154", "C-axis engage", "L", {kAlone}, builder("")},
      {"M155", "C-axis disengage", "L", {kAlone}, builder("")},
      {"M198",
       "Call subprogram from memory card",
       "B",
       {{{"P", "Program number"}}},
       builder("Like M98, but runs program P from the memory card or data server.")},
  };
  // The final block goes last, so the table ends with M198.
  rows.insert(rows.end(), mRows3.begin(), mRows3.end());
  // Returned by value into the static in libraryRows, so the build runs once.
  return rows;
}

}  // namespace

// Gives every caller the same table. The reference stays valid for the rest of the program, since
// it refers to a function-local static.
const std::vector<LibraryRow>& libraryRows() {
  // Filled by buildRows on the first call only. C++ guarantees the initialization happens once
  // even when first calls come from several threads.
  static const std::vector<LibraryRow> rows = buildRows();
  return rows;
}

// General help per code, keyed by the code for codes with one meaning. Where a code has two rows
// the key is the code, a bar and the row's letter ("G90|L", "G94|M", "G73|M"). There is no plain
// "G73" key here, and M10 and M11 have no entry, so those rows rely on their remarks.
const std::map<std::string, std::string>& helpTexts() {
  // A std::map sorts its keys as strings, so iterating it does not follow table order: "G17" comes
  // after "G1" and before "G2", and "G4" after "G32". If a key were listed twice in this
  // initializer, only its first text would be kept.
  static const std::map<std::string, std::string> texts = {
      {"G0",
       "Moves the tool to the target as fast as the machine can go. Use it to position – never to cut."},
      {"G1",
       "Feeds the tool in a straight line to the target at the F feed rate – the normal cutting move. F "
       "stays in "
       "force until changed, so check it on the first G1 after a tool change."},
      {"G2",
       "Cuts a clockwise arc to the end point, given by its radius R or by the center offsets I and K (I and "
       "J on a "
       "mill), measured from the start point to the center. On a lathe the direction you see depends on "
       "which side "
       "of the center the turret sits – check the graph."},
      {"G3",
       "Cuts a counter-clockwise arc to the end point, by radius R or center offsets I/K (I/J on a mill) "
       "measured "
       "from the start point, not from part zero. If the end point does not lie on the arc the control "
       "alarms."},
      {"G4",
       "Pauses without moving, e.g. to clean up the bottom of a groove. X and U are seconds (X1.5 = 1.5 s) "
       "and P is "
       "milliseconds without a point (P1500 = 1.5 s); careful – X2 without a point is only 2 ms."},
      {"G17",
       "Selects the XY plane for arcs and cutter compensation – the normal plane on a mill. Arcs use I and "
       "J."},
      {"G18",
       "Selects the ZX plane for arcs and nose-radius compensation – the normal plane on a lathe, active at "
       "power-up. "
       "Arcs use I and K."},
      {"G19",
       "Selects the YZ plane for arcs and cutter compensation (arcs use J and K). Switch back to G17 "
       "afterwards."},
      {"G20",
       "Everything that follows is in inches. A number with no decimal point is read in 0.0001 in steps "
       "(Z200 = "
       "Z.0200)."},
      {"G21",
       "Everything that follows is in millimeters. A number with no decimal point is read in 0.001 mm steps "
       "(Z200 = "
       "Z0.2), so write the point: Z200. is 200 mm."},
      {"G28",
       "Returns to the machine home position through the given intermediate point. On a lathe give U0 W0 to "
       "go "
       "straight home from where the tool is – G28 X0 Z0 first drives to part zero, a classic crash."},
      {"G30",
       "Moves to the second reference point (often the tool-change position) through the given intermediate "
       "point. "
       "As with G28, U0 W0 goes straight there without a detour through part zero."},
      {"G32",
       "Cuts one thread pass in a straight line with the feed locked to the spindle; F is the lead. Every "
       "pass must "
       "start from the same Z, and feed hold and override do not act while it cuts – G92 or G76 do the "
       "passes for "
       "you."},
      {"G40",
       "Cancels cutter / tool-nose radius compensation. Cancel it on a move away from the part, not on a "
       "cutting "
       "move, or the last cut is shortened or gouged."},
      {"G41",
       "Radius compensation with the tool to the left of the path, looking along the direction of travel – "
       "on a "
       "lathe the usual choice for boring toward the chuck. Switch it on with a straight lead-in move off "
       "the part "
       "that is longer than the nose radius."},
      {"G42",
       "Radius compensation with the tool to the right of the path, looking along the direction of travel – "
       "on a "
       "lathe the usual choice for OD turning toward the chuck. Start it on a lead-in move off the part and "
       "cancel "
       "with G40 on the way out."},
      {"G43",
       "Applies tool length offset H (normally the same number as the tool) and moves to Z with it. A "
       "missing or "
       "wrong H sends the tool to the wrong height – check H against T."},
      {"G49",
       "Cancels the tool length offset. Give it with the tool up at a safe height, since the Z position "
       "shifts by "
       "the tool's length."},
      {"G50",
       "Tells the control that the tool now sits at the given X (diameter) and Z, shifting the whole "
       "coordinate "
       "system. A wrong G50 moves the whole program, which is why most shops use work offsets (G54) "
       "instead."},
      {"G50 S",
       "Limits the maximum spindle speed. Always set it before G96 so the spindle cannot run away near the "
       "center."},
      {"G53",
       "Moves in machine coordinates for this block only, ignoring work and tool offsets – typically to a "
       "safe "
       "tool-change position. It moves at rapid, so make sure the path is clear."},
      {"G54",
       "Selects work offset 1 (G54): part zero as measured on the offset page. It is the default on most "
       "controls; make sure the offset this program calls is the one set up for this job."},
      {"G55",
       "Selects work offset 2 (G55), a second part zero – e.g. for a second vise or a second part in the "
       "setup."},
      {"G56", "Selects work offset 3 (G56). Check on the offset page that it was measured for this setup."},
      {"G57", "Selects work offset 4 (G57). Check on the offset page that it was measured for this setup."},
      {"G58", "Selects work offset 5 (G58). Check on the offset page that it was measured for this setup."},
      {"G59", "Selects work offset 6 (G59). Check on the offset page that it was measured for this setup."},
      {"G61",
       "Exact stop mode: the machine comes to a full stop at the end of every move, so corners are sharp but "
       "the "
       "cycle is slower. Cancel it with G64."},
      {"G64",
       "Cutting mode, the normal state: moves blend into each other without stopping, for smoother and "
       "faster "
       "motion with slightly rounded corners at high feed."},
      {"G70",
       "Finishing cycle: cuts the contour from block N P to block N Q once, with the F and S written inside "
       "the "
       "profile. Use it after G71, G72 or G73 with the same P and Q, normally with a finishing tool and nose "
       "compensation."},
      {"G71",
       "Rough turning cycle in two blocks: the first G71 gives the depth of cut U (radius) and the retract "
       "R, the "
       "second gives the profile blocks P and Q, the finish allowances U (diameter) and W and the feed. The "
       "first "
       "profile block should move in X only, and the profile must not dip back down (no pockets)."},
      {"G72",
       "Rough facing cycle: like G71 but cutting across in X and stepping in Z – for parts with big faces. "
       "First "
       "block: depth of cut W and retract R; second block: P, Q, finish allowances U and W and the feed. The "
       "first "
       "profile block should move in Z only."},
      {"G73",
       "Pattern repeat cycle: repeats the finished contour offset outward, R times, closing in on the part – "
       "meant "
       "for castings and forgings that already have the shape. First block: total relief U (radius) and W "
       "and the "
       "number of passes R; second block: P, Q, finish allowances and feed. On bar stock most passes cut "
       "air."},
      {"G74",
       "Peck drilling on the center line, or face grooving: pecks in Z by Q and backs off by the retract R "
       "each "
       "time. P and Q are written without a decimal point in 0.0001 in (0.001 mm) steps – Q2500 is .25 in. "
       "For a "
       "plain drilled hole leave X out."},
      {"G75",
       "Peck grooving in X on the OD or ID: pecks down by P and, for wide grooves, steps across in Z by Q. P "
       "and Q "
       "are written without a decimal point in 0.0001 in (0.001 mm) steps; keep the step-over smaller than "
       "the "
       "insert width."},
      {"G76",
       "Multi-pass threading cycle in two blocks. First: P as six digits – finish passes, pull-out chamfer, "
       "thread "
       "angle (P020060 = 2 finish passes, no chamfer, 60°) – then minimum cut Q and finish allowance R. "
       "Second: "
       "minor diameter X, end Z, thread height P and first cut Q (no decimal point, 0.0001 in steps) and the "
       "lead "
       "F; run it in G97."},
      {"G80",
       "Cancels a drilling or tapping cycle, so the following moves stop making holes. Put it after the last "
       "hole "
       "and in the safe start line."},
      {"G81",
       "Drilling cycle: rapids to the R plane, feeds to Z and rapids out. Every X/Y position that follows "
       "drills "
       "another hole until G80 – cancel it before moving over clamps."},
      {"G82",
       "Drilling like G81 with a dwell P (milliseconds) at the bottom – for spot drills, counterbores and "
       "countersinks that need a clean bottom."},
      {"G83",
       "Peck drilling with full retract: feeds Q deep, rapids back to the R plane to clear the chips, then "
       "goes back "
       "in. For deep holes; where breaking the chip is enough, G73 is faster."},
      {"G84",
       "Tapping cycle: feeds to Z, reverses the spindle and feeds back out. F must be pitch × RPM (in feed "
       "per "
       "minute) or the tap breaks; overrides are locked while it taps."},
      {"G85",
       "Boring cycle: feeds to Z and feeds back out to the R plane, leaving a good finish both ways – for "
       "reaming "
       "and boring."},
      {"G90|L",
       "Box cycle for turning: rapids to X, feeds along Z, feeds out and rapids back – one pass per block. "
       "Put only "
       "a new X on the following lines for more passes; R makes a taper (radius difference, start minus end, "
       "negative on a normal OD taper)."},
      {"G90|M",
       "Absolute mode: X, Y and Z are positions measured from part zero. It is the normal mode – put it in "
       "the "
       "safe start line, since a G91 left over moves everything incrementally."},
      {"G91",
       "Incremental mode: every X, Y and Z is a distance from where the tool is, not a position. On a lathe "
       "U and W "
       "do this word by word; forgetting to return to G90 is a common crash."},
      {"G92",
       "Threading box cycle: one full thread pass per block – in, along Z at the lead F, out and back. Put "
       "only a "
       "new X on the following lines for the next passes; R makes a taper thread. Run it in G97, not G96."},
      {"G94|L",
       "Box cycle for facing: rapids to Z, feeds across in X, feeds back out in Z and rapids back – one pass "
       "per "
       "block. Put only a new Z on the following lines for more passes; R makes a taper face."},
      {"G94|M", "Feed per minute: F is in inches (or mm) per minute – the usual feed mode on a mill."},
      {"G95",
       "Feed per revolution: F is the advance per spindle turn (in/rev or mm/rev). On a mill used mostly for "
       "tapping "
       "and boring."},
      {"G96",
       "Constant surface speed: S is the cutting speed (SFM or m/min) and the RPM rises as the diameter "
       "shrinks. Set "
       "a G50 S limit first, and switch to G97 before drilling, tapping or threading."},
      {"G97",
       "Constant RPM: S is spindle revolutions per minute. Use it for drilling, tapping, threading and "
       "anything on "
       "the center line, where G96 would run the spindle up to its limit."},
      {"G98|L",
       "Feed per minute on a lathe: F is in inches (or mm) per minute – used for live tools and bar pulling. "
       "Switch "
       "back to G99 before turning, or F.008 becomes a crawl."},
      {"G99|L",
       "Feed per revolution, the normal lathe feed mode: F is the advance per spindle turn (F.008 = .008 "
       "in/rev). "
       "Written without a decimal point F is in thousandths (F8 = .008)."},
      {"G98|M",
       "In a drilling cycle, returns to the starting height between holes – use it to clear clamps and "
       "steps."},
      {"G99|M",
       "In a drilling cycle, returns only to the R plane between holes – faster, but make sure nothing "
       "stands up "
       "between the holes."},
      {"G73|M",
       "High-speed peck drilling: pecks Q deep and backs off a little to break the chip without leaving the "
       "hole. "
       "Good for steel up to about three diameters deep; use G83 when chips pack in deeper holes."},
      {"M0",
       "Stops the program until the operator presses Cycle Start; on most machines spindle and coolant stop "
       "too. "
       "Put a comment on the line saying what to check, and restart the spindle after it."},
      {"M1",
       "Optional stop: stops like M0, but only when the Optional Stop switch is on. Put one at the end of "
       "each tool "
       "so the operator can check the first part."},
      {"M2",
       "Ends the program and resets the control. Most programs use M30, which also rewinds to the start."},
      {"M3",
       "Starts the spindle forward at the S speed. Make sure the direction suits the tool – an insert "
       "turning "
       "backwards rubs and breaks."},
      {"M4",
       "Starts the spindle in reverse at the S speed – for upside-down and left-hand tools. Check which way "
       "the "
       "insert faces before starting."},
      {"M5",
       "Stops the spindle. Stop it before a program stop for measuring, before a manual tool change and at "
       "the end "
       "of the program."},
      {"M6",
       "Tool change on a mill: puts tool T in the spindle. Bring Z to a safe height first (G28 or G53) and "
       "apply "
       "the new length offset with G43 H after."},
      {"M7", "Mist coolant on (on some machines a second coolant line). M9 turns it off."},
      {"M8",
       "Flood coolant on. Turn it on before the tool reaches the part, and off with M9 before measuring or "
       "opening "
       "the door."},
      {"M9",
       "Turns off the coolant started by M7, M8 or M88. Put it before M5 at the end of each tool and before "
       "a "
       "program stop."},
      {"M30",
       "Ends the program and rewinds to the start: spindle and coolant stop, the control resets, and many "
       "machines "
       "count the part here. Ready for Cycle Start on the next part."},
      {"M40",
       "Spindle gear neutral – the spindle turns freely by hand, e.g. for indicating a part. Do not start it "
       "in "
       "neutral."},
      {"M41",
       "Selects the low spindle gear: more torque at lower speeds for heavy roughing and big diameters. The "
       "S word "
       "must fit the low range."},
      {"M42",
       "Selects the high spindle gear for small diameters and finishing speeds. A gear change stops the "
       "spindle "
       "briefly – change before the cut, not during it."},
      {"M43",
       "Selects spindle gear 3 on machines with more ranges. The speed range is in the machine's manual."},
      {"M44",
       "Selects spindle gear 4 on machines with four ranges. The speed range is in the machine's manual."},
      {"M98",
       "Calls subprogram P (O number) and returns to the next line when it ends with M99. L is the repeat "
       "count; a P with "
       "more than four digits carries it in front (P30010 runs O0010 three times)."},
      {"M99",
       "Ends a subprogram and returns to the line after the M98 that called it; with P it returns to that N "
       "number "
       "instead. In a main program it loops back to the start – end a main program with M30."},
  };
  // The same map for every call, built on the first one.
  return texts;
}

}  // namespace tvx
