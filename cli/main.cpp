// tornavix-cli: the engine from the command line, for scripts and for checking programs
// outside the window. Exit codes: 0 done, 1 the work found a fault, 2 a usage error.
#include <iostream>

#include "cli/commands.h"

namespace {

using tvx::cli::Command;

// The command table: main runs the first row whose name matches the first argument exactly. Each
// usage string is one --help entry, and multi-line entries carry their own newlines and
// indentation. A new command needs a row here and a runner declared in commands.h. Exit codes
// other than 0 and 2 come from the runners themselves, as the format, check and fix rows describe.
const Command kCommands[] = {
    {"number", "number VALUE [--unit inch|mm]   VALUE in program number style (2 -> 2., -0.5 -> -.5)",
     tvx::cli::runNumber},
    {"format",
     "format OP FILE [options] [--unit inch|mm] [--in-place]   rewrite a program: new text on stdout,\n"
     "      the message on stderr; exit 3 when nothing changed. --in-place replaces FILE (and the\n"
     "      --settings/--tools files of convert) atomically. OP is one of\n"
     "        spaces | nospaces | decimals --places N | trim [--drop-leading-zero] | semicolons\n"
     "        renumber --mode every|existing|remove [--start N --step N]\n"
     "        shift --axis X|Y|Z --by AMOUNT [--lines A-B] [--machine lathe|mill]\n"
     "        mirror --axis X|Y|Z --about AMOUNT [--lines A-B] [--machine lathe|mill]\n"
     "        convert --to mm|inch [--settings S.json --tools T.json]",
     tvx::cli::runFormat},
    {"interpret",
     "interpret FILE [--settings S.json] [--tools T.json] [--unit inch|mm] [--closed FIRST-LAST]... "
     "[--mcodes M.json] [--summary]   the timed move list (t0/t1), the problems and the cycle time as "
     "JSON (lines 0-based); --summary gives counts and the cycle time without the move list",
     tvx::cli::runInterpret},
    {"analyse",
     "analyse FILE [--settings S.json] [--machine lathe|mill] [--tools T.json] [--defaults D.json]\n"
     "      [--unit inch|mm] [--closed KEY]... [--ignored KEY]... [--mcodes M.json]   the whole analysis\n"
     "      cycle as one JSON record: unit, outline, timed moves, active and ignored problems, cycle time,\n"
     "      completed tools, settings after the fresh-stock rule",
     tvx::cli::runAnalyse},
    {"check",
     "check FILE... [--json] [--settings S.json] [--machine lathe|mill] [--tools T.json] [--defaults "
     "D.json]\n"
     "      [--unit inch|mm] [--ignored KEY]... [--mcodes M.json]   FILE:LINE: critical|warning|note: "
     "MESSAGE\n"
     "      per problem (1-based lines) and a summary per file with the cycle time; --json prints the\n"
     "      analyse records, one per line; exit 1 when a file has a critical problem, 2 when one cannot be "
     "read",
     tvx::cli::runCheck},
    {"fix",
     "fix FILE --problem INDEX [--settings S.json] [--tools T.json] [--unit inch|mm]   apply the primary\n"
     "      one-click fix of the INDEX-th active problem (0-based, as analyse lists them): the new text\n"
     "      on stdout, the fix's message on stderr; exit 3 when the fix changes nothing or opens a window",
     tvx::cli::runFix},
    {"blocks", "blocks FILE [--unit inch|mm] [--bdel]   how each line reads: one JSON record per line",
     tvx::cli::runBlocks},
    {"unit", "unit FILE [--marked inch|mm]   the program's unit and whether G20/G21 set it",
     tvx::cli::runUnit},
    {"tokens", "tokens FILE   colouring spans, line motion class and P/Q mark: one JSON record per line",
     tvx::cli::runTokens},
    {"outline", "outline FILE   the O programs, tool sections and G71-G73 profiles as a JSON list",
     tvx::cli::runOutline},
    {"codes",
     "codes [QUERY] [--machine lathe|mill] [--mine M.json]   the G/M code list; a code (G71) gives its "
     "entry, "
     "words (thread) search",
     tvx::cli::runCodes},
    {"tools",
     "tools guess FILE [--unit inch|mm] [--tools T.json]   the tool table set up from the program's "
     "comments\n"
     "  tools key TWORD [--tools T.json]   the tool table key a T word uses (T0313)\n"
     "  tools geometry --tools T.json --key N   ramp angle, insert outline, drill point of one entry",
     tvx::cli::runTools},
    {"settings",
     "settings [--settings S.json] [--unit inch|mm] [--type lathe|mill]   the Settings record after "
     "defaults, and the rules it breaks (exit 1)",
     tvx::cli::runSettings},
    {"stock",
     "stock [--settings S.json] [--unit inch|mm] [--every N]   sample count, spacing, workshifts and the "
     "initial od/id profile",
     tvx::cli::runStock},
    {"material",
     "material FILE --at MOVE[.FRACTION] [--settings S.json] [--tools T.json] [--unit inch|mm] [--every N]   "
     "the stock profile (od, id, eu) after that many moves, with the fraction of the next one run",
     tvx::cli::runMaterial},
    {"designer",
     "designer SUB [--unit inch|mm]   the Part Designer's model as JSON; positions are [diameter, z]\n"
     "        state STATE.json | number TEXT | expand STATE.json [--side od|bo]\n"
     "        elements STATE.json [--side od|bo] | profile ROWS.json --side od|bo (exit 1: a bad row)\n"
     "        pick STATE.json --view VIEW.json --at PX,PY [--ref X,Z]\n"
     "        edit STATE.json --ops OPS.json [--settings S.json]\n"
     "        program STATE.json [--prefs P.json] [--settings S.json] [--insert] [--json]   the lathe "
     "program\n"
     "          (warnings on stderr; exit 1 when there is nothing to cut)\n"
     "        material STATE.json NAME | preview STATE.json",
     tvx::cli::runDesigner},
    {"formula",
     "formula cells BOOK.json [--inputs IN.json] | formula eval BOOK.json --sheet NAME --expr EXPR [--inputs "
     "IN.json]\n"
     "      | formula program BOOK.json --sheet NAME [--inputs IN.json]   a template workbook evaluated: "
     "every\n"
     "      cell's value, one expression's value, or a sheet's column A as program text (JSON); IN.json "
     "lays\n"
     "      inputs over cells ({\"FILL IN!B4\": 2}); formula errors are values (exit 0)",
     tvx::cli::runFormula},
    {"template",
     "template list | read BOOK | fields BOOK | run BOOK | open BOOK | edit BOOK | export BOOK   program\n"
     "      templates: BOOK is an .xlsx/.xlsm file, a TemplateBook .json or builtin:KEY.\n"
     "        list                                   the built-in workbooks\n"
     "        read BOOK                              the workbook record, its input sheet and program types\n"
     "        fields BOOK [--type T] [--inputs IN.json] [--macros M.json]   the form's fields and headings\n"
     "        run BOOK [--type T] [--inputs IN.json] [--macros M.json]      the generated program\n"
     "        open BOOK [--type T] [--inputs IN.json] [--macros M.json] [--settings S.json]   the program,\n"
     "             its tools, Settings and message (exit 1: nothing to open)\n"
     "        edit BOOK --type T --lines FILE        the workbook with the type's column A saved from FILE\n"
     "        export BOOK --out FILE.xlsx [--inputs IN.json]   write an .xlsx file\n"
     "      IN.json is the inputs of one workbook ({\"FILL IN!B2\": 6.25, \"_mac:FILL IN!B20\": \"u17\"}), "
     "M.json\n"
     "      a macro library {folders, items}; --type defaults to the first program type",
     tvx::cli::runTemplate},
    {"limits",
     "limits FILE [--settings S.json] [--tools T.json] [--unit inch|mm] [--machine lathe|mill]   per tool "
     "in\n"
     "      order of first use: its first line, feed and rapid extents ({x,y,z}: [lo, hi], null without "
     "such\n"
     "      moves; X a diameter in diameter mode) and motion seconds; then the program's extents",
     tvx::cli::runLimits},
    {"measure",
     "measure FILE --view V.json [--click X,Y]... [--hover X,Y] [--at MOVE[.FRACTION]] [--opt O.json]\n"
     "      [--settings S.json] [--tools T.json] [--unit inch|mm] [--machine lathe|mill]   the graph's "
     "measure\n"
     "      tool: each click snapped and picked in order (a third starts a new pair), the labels, the "
     "result\n"
     "      of two picks, the hover box and the part corners at the playback position (default: the end)",
     tvx::cli::runMeasure},
    {"backup",
     "backup build STORAGE.json --version V [--saved ISO] | backup read FILE   the backup file made from\n"
     "      local storage ({key: text}; --saved defaults to now, UTC), or what restoring FILE writes:\n"
     "      {\"keys\",\"ignored\"}, or {\"refused\"} and exit 1",
     tvx::cli::runBackup},
    {"cloud",
     "cloud hash FILE | cloud push STATE.json | cloud start STATE.json   the cloud copy: a text's hash and\n"
     "      length in UTF-16 units, the documents a push writes, or what start restores ({\"need\"} lists\n"
     "      documents to read first); STATE.json is {local, sync, pushed, docs, now}",
     tvx::cli::runCloud},
    {"dimensions",
     "dimensions --text TEXT | dimensions WORDS.json [--unit inch|mm]   the dimensions a drawing's text "
     "gives\n"
     "      ({\"dims\": [{kind, value}]}, kinds dia, len, rad, ch), or those of a page: WORDS.json is\n"
     "      {\"source\": \"pdf\", view, scale, items, ignore} or {\"source\": \"ocr\", w, h, passes, ignore}",
     tvx::cli::runDimensions},
    {"blueprint",
     "blueprint BP.json [--ops OPS.json] [--settings S.json] [--unit inch|mm] [--editor FILE]   a tab's\n"
     "      blueprint steps after the OPS (mode, use, guess, add, del, clear): the table, the profile, the\n"
     "      summary, the G71/G70 lines Insert writes into FILE's text and the stock \"Make stock fit\" sets",
     tvx::cli::runBlueprint},
    {"desk",
     "desk gpu TEXT | steps --where desktop|firefox|edge|opera|chrome|safari|other [--windows] [--force "
     "0|1]\n"
     "      | folders APP | log FILE | about LOG.json [--search TEXT]   the page's desktop rules: a "
     "graphics\n"
     "      renderer's short name and software flag, the graphics help, whether a host app opens folders,\n"
     "      the problem report's log, the About box's change log",
     tvx::cli::runDesk},
};

// Writes the header, then each row's usage in table order with two spaces of indent, then the
// shared notes on "-" and --unit. --help sends this to stdout; usage errors send it to stderr.
void printUsage(std::ostream& out) {
  out << "usage: tornavix-cli [--help] [--version] <command> [arguments]\n\ncommands:\n";
  for (const Command& c : kCommands) out << "  " << c.usage << "\n";
  out << "\nA FILE of - reads standard input. Output is JSON unless the command says otherwise.\n"
         "--unit inch|mm is the unit marked for the program, used when it has no G20/G21 (default inch).\n";
}

// One line "tornavix-cli: MESSAGE" followed by the full usage, all on stderr. It always returns 2,
// the usage-error exit code.
int usageError(const std::string& message) {
  std::cerr << "tornavix-cli: " << message << "\n";
  printUsage(std::cerr);
  return 2;
}

}  // namespace

// Drops the program name from argv. The first argument names the command, and the rest goes to its
// runner unchanged, with options still in place.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // With no arguments at all the exit is 2, not the help text on stdout.
  if (args.empty()) return usageError("no command given");
  const std::string name = args[0];
  args.erase(args.begin());
  // The help forms are recognised only as the first argument. "--help" after a command name is
  // passed to that command, where onlyPositional usually rejects it as an unknown option.
  if (name == "--help" || name == "-h" || name == "help") {
    printUsage(std::cout);
    return 0;
  }
  if (name == "--version") {
    // Prints the build version from the API layer and exits 0 without running any command.
    std::cout << "tornavix-cli " << tvx::api::buildVersion() << "\n";
    return 0;
  }
  // A linear scan of the table in order. Only UsageError is caught here and turned into exit 2
  // with the usage text. Any other return value passes through as the exit code. Runners that
  // catch their own usage errors, like template, print no usage text.
  for (const Command& c : kCommands) {
    if (name != c.name) continue;
    try {
      return c.run(args);
    } catch (const tvx::cli::UsageError& e) {
      return usageError(e.what());
    }
  }
  // A name that matches no row, such as a misspelled command, is reported like any usage error:
  // the message, the usage and exit 2.
  return usageError("unknown command: " + name);
}
