// Blueprint → Part: dimensions read from drawing texts, PDF text items and recognised words,
// the clean-up of the number reader's image, and the steps made into a profile, a stock size
// and a G71/G70 program.
#include "designer/blueprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

namespace tvx::bp {
namespace {

// Writes each Dim as its kind name and its value in inch program style, joined by "; ", so a whole
// reading compares as one string; for example Ø1.5 then a 2.25 length gives "dia 1.5; len 2.25",
// and no dims gives "".
std::string show(const std::vector<Dim>& dims) {
  std::string out;
  for (const Dim& d : dims) {
    if (!out.empty()) out += "; ";
    out += std::string(kindName(d.kind)) + " " + programNumber(d.value, Unit::Inch);
  }
  return out;
}

// Writes a box as x0,y0,x1,y1 using the stream's default number format, so 100.0 prints as 100.
std::string show(const Box& b) {
  std::ostringstream out;
  out << b.x0 << "," << b.y0 << "," << b.x1 << "," << b.y1;
  return out.str();
}

// Puts a newline after every line, the last one included, so the expected programs below all end
// in "\n".
std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// ---- Texts ----

struct TextCase {
  // Raw text handed to readDimensions.
  const char* text;
  // Expected show() of the result; an empty string means nothing may be read.
  const char* dims;
};

TEST(BlueprintText, ReadsEachKindAndIgnoresTitleBlockText) {
  // Expected strings are grouped by kind rather than in text order, as "Ø1.5 R.25 .06X45" shows;
  // "1.23456" shows as four decimals, "R.25.5" keeps only the first number, and a zero value gives
  // nothing.
  const TextCase cases[] = {
      {"Ø1.500", "dia 1.5"},
      {"1.500 DIA", "dia 1.5"},
      {"1.500 dia", "dia 1.5"},
      {"%%C1.5", "dia 1.5"},
      {"%%c1.5", "dia 1.5"},
      {"⌀1.5", "dia 1.5"},
      {"∅1.5", "dia 1.5"},
      {"ø1.5", "dia 1.5"},
      {"φ1.5", "dia 1.5"},
      {"Φ 1.5", "dia 1.5"},
      {"1.5Ø", "dia 1.5"},
      {"Ø.75", "dia .75"},
      {"R.25", "rad .25"},
      {"r.25", "rad .25"},
      {"R.25.5", "rad .25"},
      {"(4) 0.06 × 45°", "ch .06"},
      {"0.06 X 45º", "ch .06"},
      {".03*45", "ch .03"},
      {".03 x 45 (2)", "ch .03"},
      {"C.03", "ch .03"},
      {"c.03", "ch .03"},
      {"112.00 FACE", "len 112."},
      {"2.000 TYP", "len 2."},
      {"1.500\"", "len 1.5"},
      {"1.500″", "len 1.5"},
      {"1.500”", "len 1.5"},
      {".5", "len .5"},
      {"(1.250)", "len 1.25"},
      {"1.23456", "len 1.2346"},
      {"Ø1.5 2.25", "dia 1.5; len 2.25"},
      {"Ø1.5 R.25 .06X45", "ch .06; dia 1.5; rad .25"},
      {"Ø1.5 Ø2.0", "dia 1.5; dia 2."},
      {"NOTE Ø1.5 R.25", "dia 1.5; rad .25"},
      // Title blocks, dates, tolerances and notes.
      {"SCALE 1:2", ""},
      {"REV B", ""},
      {"rev b", ""},
      {"DATE 3", ""},
      {"DWG 1234", ""},
      {"11/19/2026", ""},
      {"1.500 ±.005", ""},
      {"1.500 +/-.005", ""},
      {"NOTE 3", ""},
      // Numbers are read whole: no part of a fraction, a longer number or an angle.
      {"1/2", ""},
      {"Ø1/2", ""},
      {"30°", ""},
      {"0", ""},
      {"0.000 DIA", ""},
      {"R0", ""},
      {"", ""},
  };
  // Streaming the input text after the check names the failing case in the report.
  for (const TextCase& c : cases) EXPECT_EQ(show(readDimensions(c.text)), c.dims) << c.text;
}

TEST(BlueprintText, ChipsInProgramNumberStyle) {
  EXPECT_EQ(chipText({DimKind::Dia, 1.5}, Unit::Inch), "Ø1.5");
  EXPECT_EQ(chipText({DimKind::Len, 2}, Unit::Inch), "2.");
  EXPECT_EQ(chipText({DimKind::Rad, .25}, Unit::Inch), "R.25");
  // The millimetre call shows the .0625 chamfer as .063, so the unit passed in sets the rounding
  // of the chip text.
  EXPECT_EQ(chipText({DimKind::Ch, .0625}, Unit::Millimetre), ".063 × 45°");
  // show keeps order and duplicates, so any merging comes from groupValues.
  EXPECT_EQ(show(std::vector<Dim>{{DimKind::Len, 3}, {DimKind::Len, 1}, {DimKind::Len, 3}}),
            "len 3.; len 1.; len 3.");
  // groupValues keeps only the asked kind, drops repeats and sorts upward: lengths 3, 1, 3 with a
  // diameter 9 give {1, 3}.
  EXPECT_EQ(
      groupValues({{DimKind::Len, 3}, {DimKind::Dia, 9}, {DimKind::Len, 1}, {DimKind::Len, 3}}, DimKind::Len),
      (std::vector<double>{1, 3}));
}

// ---- PDF text ----

// A letter page at scale 1 as PDF.js shows it: y flipped.
const Transform kView{1, 0, 0, -1, 0, 792};

// Builds a PDF.js-style item at x,y with a 12-unit font matrix turned by angle; any angle but 90,
// 180 or 270 gives the upright matrix, and width stays empty unless given.
TextItem item(const std::string& str, double x, double y, std::optional<double> width = std::nullopt,
              int angle = 0) {
  TextItem t;
  t.str = str;
  t.width = width;
  if (angle == 90)
    t.transform = {0, 12, -12, 0, x, y};  // reads bottom to top
  else if (angle == 180)
    t.transform = {-12, 0, 0, -12, x, y};
  else if (angle == 270)
    t.transform = {0, -12, 12, 0, x, y};
  else
    t.transform = {12, 0, 0, 12, x, y};
  return t;
}

TEST(BlueprintPdf, BoxesAndReadingAngles) {
  // Upright 30-wide item at y 700: kView flips it to 792 − 700 = 92 for the baseline and 92 − 12 =
  // 80 for the top.
  PlacedText p = placeText(item("1.500", 100, 700, 30), kView, 1);
  EXPECT_EQ(show(p.box), "100,80,130,92");
  EXPECT_EQ(p.angle, 0);
  // A scale-2 view with scale 2 doubles everything: x 200 to 260, height 24, baseline 1584 − 1400
  // = 184.
  p = placeText(item("1.500", 100, 700, 30), {2, 0, 0, -2, 0, 1584}, 2);
  EXPECT_EQ(show(p.box), "200,160,260,184");
  p = placeText(item("1.500", 100, 700, 30, 90), kView, 1);
  // Read bottom to top, the 30 width runs up the page from y 92 to 62 and the 12 height runs left
  // from x 100 to 88.
  EXPECT_EQ(show(p.box), "88,62,100,92");
  EXPECT_EQ(p.angle, 90);
  EXPECT_EQ(placeText(item("x", 100, 700, 30, 180), kView, 1).angle, 180);
  EXPECT_EQ(placeText(item("x", 100, 700, 30, 270), kView, 1).angle, 270);
  // Without a width: characters × height × .6.
  p = placeText(item("12345", 100, 700), kView, 1);
  // Width guessed as 5 × 12 × .6 = 36, so x1 is 136.
  EXPECT_EQ(show(p.box), "100,80,136,92");
  // A flat second column: the height is the first column's length.
  TextItem flat = item("ab", 0, 0, 10);
  flat.transform = {12, 0, 0, 0, 0, 0};
  // Under the identity view with no y flip the box runs from y −12 up to 0.
  EXPECT_EQ(show(placeText(flat, {1, 0, 0, 1, 0, 0}, 1).box), "0,-12,10,0");
}

TEST(BlueprintPdf, LoneSignsJoinBlanksSkipIgnoreAreasDrop) {
  PdfPage page;
  page.view = kView;
  // "Ø", a blank item and "1.500" merge into one hit whose box spans from 100 to 110 + 30 = 140; "
  // R " and ".25" merge keeping their spaces.
  page.items = {item("Ø", 100, 700, 8),        item("   ", 108, 700, 4),  item("1.500", 110, 700, 30),
                item(" R ", 200, 700, 8),      item(".25", 208, 700, 18), item("TITLE 2.5", 400, 100, 60),
                item("SCALE 1:2", 400, 80, 60)};
  // This area takes in both title-block items, whose boxes land near y 692 and 712 after the flip.
  page.ignore = {{390, 680, 600, 800}};
  const PageDims d = pdfDimensions(page);
  ASSERT_EQ(d.hits.size(), 2u);
  EXPECT_EQ(d.hits[0].text, "Ø1.500");
  EXPECT_EQ(show(d.hits[0].box), "100,80,140,92");
  // The title shows the joined text, then the value as it would be used.
  EXPECT_EQ(d.hits[0].title, "Ø1.500 – click to use Ø 1.5");
  EXPECT_EQ(d.hits[1].text, " R .25");
  EXPECT_EQ(show(d.hits[1].dims), "rad .25");
  EXPECT_EQ(show(d.dims), "dia 1.5; rad .25");
  EXPECT_EQ(d.turn, 0);
  EXPECT_FALSE(d.needOcr);
  EXPECT_EQ(d.notes,
            std::vector<std::string>{
                "Click a box in the table below, then click a number here or on the drawing to fill it in."});

  page.ignore.clear();
  // Even with no ignore area the title items add no hits: "SCALE 1:2" reads as nothing and the
  // word before 2.5 stops it.
  EXPECT_EQ(pdfDimensions(page).hits.size(), 2u) << "TITLE is a word, so 2.5 is no length";

  PdfPage empty;
  empty.items = {item("  ", 0, 0)};
  // Text made only of blanks counts as no text, which asks for the number reader.
  EXPECT_TRUE(pdfDimensions(empty).needOcr);
  PdfPage words;
  words.items = {item("GENERAL NOTES", 0, 0)};
  const PageDims none = pdfDimensions(words);
  // Real text with no numbers gets a note instead of the number reader.
  EXPECT_FALSE(none.needOcr);
  EXPECT_EQ(none.notes,
            std::vector<std::string>{"No dimension text was found on this page. The drawing may be a "
                                     "scan, or its text was saved as lines. Read the numbers off the "
                                     "drawing and type them below."});
}

TEST(BlueprintPdf, TurnsWhenMostTextReadsSideways) {
  struct Case {
    int upright, right, down, left;  // characters reading at 0, 90, 180, 270
    int turn;
  };
  // Each row gives character counts at 0, 90, 180 and 270; in the 180 case 10 of 24 is 41.7 %,
  // above 40 %, and more than 1.3 × the 0 upright characters.
  const Case cases[] = {
      {10, 14, 0, 0, 90},   // 14 > 13 and > 40 %
      {10, 13, 0, 0, 0},    // not more than 1.3 ×
      {10, 14, 12, 13, 0},  // 14 of 49 is below 40 %
      {0, 10, 0, 10, 90},   // a tie: the first
      {0, 5, 10, 9, 180},  {0, 0, 0, 7, 270}, {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    PdfPage page;
    page.view = kView;
    const int counts[] = {c.upright, c.right, c.down, c.left};
    for (int k = 0; k < 4; ++k)
      if (counts[k])
        page.items.push_back(item(std::string(static_cast<size_t>(counts[k]), 'A'), 10, 10, 5, 90 * k));
    // Keeps the all-zero case from being a page with no items.
    if (page.items.empty()) page.items.push_back(item("?", 0, 0));
    EXPECT_EQ(pdfDimensions(page).turn, c.turn)
        << c.upright << " " << c.right << " " << c.down << " " << c.left;
  }
}

// ---- Recognised words ----

TEST(BlueprintOcr, WordCleanUpAndDimensionLikePatterns) {
  // Pairs of raw word and cleaned result; nullptr means the word must be rejected, as with five
  // decimals, four digits before the point, no point, a lone count or an angle other than 45.
  const std::pair<const char*, const char*> cases[] = {
      {" 1.500 ", "1.500"},     {"-1.500|", "1.500"},
      {"–.75_", ".75"},         {"/R.25/", "R.25"},
      {"r.25", "R.25"},         {"2(.250)", "(.250)"},
      {"0(1.25)", "(1.25)"},    {"(1.250)", "(1.250)"},
      {".06x45", ".06X45"},     {"(4).06X45", "(4).06X45"},
      {"0.06X45°", "0.06X45°"}, {"123.4567", "123.4567"},
      {"1234.5", nullptr},      {"1.23456", nullptr},
      {"R123.4", nullptr},      {"1500", nullptr},
      {"RX", nullptr},          {".005", nullptr},
      {"(4)", nullptr},         {"1.5X30", nullptr},
      {"---", nullptr},         {"", nullptr},
  };
  for (const auto& [raw, want] : cases) {
    const auto got = cleanWord(raw);
    if (want)
      EXPECT_EQ(got.value_or("<none>"), want) << raw;
    else
      EXPECT_FALSE(got) << raw << " gave " << *got;
  }
}

TEST(BlueprintOcr, BoxesTurnBackAndOverlapsKeepTheBestScore) {
  // A 200 × 100 upright image; the 90° pass saw it as 100 × 200.
  EXPECT_EQ(show(boxToUpright({10, 20, 30, 40}, 90, 200, 100)), "20,70,40,90");
  // For 270° the mapping is x = 200 − y and y = x: 20..40 becomes 160..180.
  EXPECT_EQ(show(boxToUpright({10, 20, 30, 40}, 270, 200, 100)), "160,10,180,30");
  EXPECT_EQ(show(boxToUpright({10, 20, 30, 40}, 0, 200, 100)), "10,20,30,40");
  // turnBox and boxToUpright must undo each other for every turn.
  for (int turn : {90, 180, 270})
    EXPECT_EQ(show(boxToUpright(turnBox({10, 20, 30, 40}, turn, 200, 100), turn, 200, 100)), "10,20,30,40")
        << turn;

  std::vector<OcrPass> passes(3);
  passes[0] = {
      0, {{"1.500", {20, 70, 40, 90}, 60}, {"NOTE", {0, 0, 5, 5}, 99}, {"R.25", {100, 10, 130, 20}, 80}}};
  // The same number read sideways, scored higher: it wins and the upright reading goes.
  passes[1] = {90, {{"1.500", {10, 20, 30, 40}, 70}}};
  // Overlaps the R.25 box by less than half of the smaller box: both stay.
  passes[2] = {270, {{".75", {5, 55, 25, 75}, 50}}};
  // All words are mapped to the upright frame before overlaps are compared, which is why the two
  // 1.500 boxes coincide.
  const std::vector<KeptWord> kept = keepWords(passes, 200, 100);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].text, "R.25");
  // The kept score is 180 though the pass scored 80, so keepWords does more than copy the score.
  EXPECT_EQ(kept[0].score, 180);
  EXPECT_EQ(kept[1].text, "1.500");
  EXPECT_EQ(kept[1].turn, 90);
  EXPECT_EQ(show(kept[1].box), "20,70,40,90");
  EXPECT_EQ(kept[2].text, ".75");
  // .75 from the 270° pass lands at 125..145 by 5..25; it shares only 5 × 10 = 50 with the
  // 300-area R.25 box, below half of 300, so both stay.
  EXPECT_EQ(show(kept[2].box), "125,5,145,25");

  // This ignore area holds the .75 box but not R.25 or 1.500.
  const PageDims d = ocrDimensions(kept, {{120, 0, 200, 50}});
  ASSERT_EQ(d.hits.size(), 2u) << ".75 is in the ignore area";
  EXPECT_EQ(d.hits[0].title, "R.25 (read by OCR – check it) – click to use R .25");
  EXPECT_EQ(d.notes.back(), "These were read like a scan – check each one against the drawing.");
  // No kept words at all gives a single note and no hits.
  EXPECT_EQ(ocrDimensions({}, {}).notes,
            std::vector<std::string>{
                "No numbers could be read on this drawing. Read them off the drawing and type them below."});
}

TEST(BlueprintOcr, TurnsWhenMostNumbersReadSideways) {
  struct Case {
    int upright, right, left, turn;
  };
  // Each row counts dimension words at 0, 90 and 270; 4 to 2 turns but 4 to 3 does not, and the
  // 4-to-4 sideways tie takes 90.
  const Case cases[] = {{0, 4, 0, 90}, {0, 3, 0, 0},   {2, 4, 0, 90}, {3, 4, 0, 0},
                        {0, 4, 4, 90}, {0, 2, 5, 270}, {4, 5, 6, 0}};
  for (const Case& c : cases) {
    std::vector<KeptWord> words;
    const auto add = [&words](int n, int turn) {
      // Every word is "1.5" with an empty box and score 100, so only the turn differs.
      for (int k = 0; k < n; ++k) words.push_back({"1.5", {}, 100, turn});
    };
    add(c.upright, 0);
    add(c.right, 90);
    add(c.left, 270);
    // This word does not read as a dimension; were it counted, the three-sideways case would reach
    // four and turn.
    words.push_back({"RX", {}, 100, 90});  // gives no dimension: not counted
    EXPECT_EQ(ocrTurn(words), c.turn) << c.upright << " " << c.right << " " << c.left;
  }
}

// ---- The number reader's image ----

TEST(BlueprintImage, GreyLongLinesErasedTextThickened) {
  const int w = 100, h = 60;
  // RGBA pixels, four bytes each, all starting white with alpha 255.
  std::vector<uint8_t> img(4 * w * h, 255);
  // Writes only the colour bytes, leaving alpha at 255.
  const auto set = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = img.data() + 4 * (y * w + x);
    p[0] = r;
    p[1] = g;
    p[2] = b;
  };
  // Reads the red byte, which after cleaning holds the grey value.
  const auto at = [&](int x, int y) { return img[4 * (y * w + x)]; };
  for (int x = 5; x < 55; ++x) set(x, 10, 0, 0, 0);  // 50 long: a line
  for (int x = 5; x < 44; ++x) set(x, 30, 0, 0, 0);  // 39 long: kept
  for (int y = 5; y < 50; ++y) set(90, y, 0, 0, 0);  // 45 high: a line
  set(70, 45, 200, 100, 50);                         // grey 125: dark
  set(70, 55, 210, 100, 50);                         // grey 128: light
  // Cleans in place; lines at least 45 long vanish while shorter dark runs are thickened.
  cleanOcrImage(img.data(), w, h);
  EXPECT_EQ(at(30, 10), 255);
  // The erased line leaves no thickened row beside it.
  EXPECT_EQ(at(30, 9), 255);
  EXPECT_EQ(at(90, 20), 255);
  EXPECT_EQ(at(30, 30), 0);
  EXPECT_EQ(at(30, 29), 0);
  // Thickening reaches one pixel out, diagonals included: the run ends at x 43, so (44, 31) turns
  // dark and (45, 30) stays white.
  EXPECT_EQ(at(44, 31), 0);
  EXPECT_EQ(at(45, 30), 255);
  EXPECT_EQ(at(71, 46), 125);
  // A dark pixel keeps its grey and spreads that same grey to its diagonal neighbours, not black.
  EXPECT_EQ(at(69, 44), 125);
  EXPECT_EQ(at(72, 45), 255);
  // The light pixel keeps its grey 128 and is not made black or white.
  EXPECT_EQ(at(70, 55), 128);
  // Green takes the same grey, so the output is grey in all three colour bytes, with alpha left at
  // 255.
  EXPECT_EQ(img[4 * (45 * w + 70) + 1], 125);
  EXPECT_EQ(img[4 * (45 * w + 70) + 3], 255);
}

// ---- Steps ----

Row row(const char* d, const char* l, const char* ft = "", const char* fs = "", const char* bt = "",
        const char* bs = "") {
  // Fills d, l, ft, fs, bt and bs in that order; edge fields default to empty, meaning no edge.
  return {d, l, ft, fs, bt, bs};
}

// One line per move; r and z print in inch style and only arcs (g other than 1) print their
// radius; r is half the diameter, so Ø1 shows as .5.
std::string moves(const Profile& p) {
  std::string out;
  for (const ProfileMove& m : p.moves) {
    std::ostringstream line;
    line << "G" << m.g << " " << programNumber(m.r, Unit::Inch) << "," << programNumber(m.z, Unit::Inch);
    if (m.g != 1) line << " R" << programNumber(m.arcR, Unit::Inch);
    out += line.str() + "\n";
  }
  return out;
}

// Turns each message into its text in the given unit.
std::vector<std::string> texts(const std::vector<Msg>& msgs, Unit unit = Unit::Inch) {
  std::vector<std::string> out;
  for (const Msg& m : msgs) out.push_back(msgText(m, unit));
  return out;
}

// Front chamfer, a fillet into the next step, a plain step, a front radius and the last
// step's back chamfer.
Blueprint shaft() {
  Blueprint bp;
  // Diameters 1, 1.5 and 2 ending at 1, 2 and 3 from the face.
  bp.rows = {row("1", "1", "ch", ".05", "r", ".1"), row("1.5", "2"), row("2", "3", "r", ".1", "ch", ".05")};
  return bp;
}

TEST(BlueprintSteps, ProfileByHand) {
  const Profile p = stepProfile(shaft(), Unit::Inch);
  // The Ø1 step starts at .5 − .05 = .45 on the face, chamfers to .5, runs to −.9, and the .1
  // fillet ends at .6, −1.; the last step chamfers down to .95 and the profile closes on the axis.
  EXPECT_EQ(
      moves(p),
      "G1 .45,0.\nG1 .5,-.05\nG1 .5,-.9\nG2 .6,-1. R.1\nG1 .75,-1.\nG1 .75,-2.\nG1 .9,-2.\nG3 1.,-2.1 R.1\n"
      "G1 1.,-2.95\nG1 .95,-3.\nG1 0.,-3.\n");
  EXPECT_EQ(p.len, 3);
  EXPECT_EQ(p.maxd, 2);
  EXPECT_FALSE(p.smaller);
  EXPECT_TRUE(p.msgs.empty());
  // Drawing points: the axis, each line's end, 12 chords per arc.
  EXPECT_EQ(p.pts.size(), 1 + 9 + 2 * 12);
  // Point 5 is the fillet's first chord point, 15° round its centre at (.6, −.9).
  EXPECT_NEAR(p.pts[5][0], .6 - .1 * std::cos(std::numbers::pi / 12), 1e-12);
  EXPECT_NEAR(p.pts[5][1], -.9 - .1 * std::sin(std::numbers::pi / 12), 1e-12);

  Blueprint perStep = shaft();
  perStep.mode = "step";
  // Per-step lengths of 1, 1 and 1 must give the same moves as distances 1, 2 and 3.
  perStep.rows[1].l = "1";
  perStep.rows[2].l = "1";
  EXPECT_EQ(moves(stepProfile(perStep, Unit::Inch)), moves(p));
}

TEST(BlueprintSteps, SizesMadeSmallerToFit) {
  Blueprint bp;
  // Rises only .05: the .06 chamfer becomes .05.
  bp.rows = {row(".1", "1", "ch", ".06")};
  Profile p = stepProfile(bp, Unit::Inch);
  EXPECT_EQ(texts(p.msgs), std::vector<std::string>{"Step 1: front chamfer made smaller to fit (.05)"});
  EXPECT_EQ(moves(p), "G1 .05,-.05\nG1 .05,-1.\nG1 0.,-1.\n");
  // A radius longer than .95 of the step; the fillet limited by the next rise, the last back
  // edge by what is left.
  bp.rows = {row("2", ".4", "r", ".5", "r", ".3"), row("2.2", ".9", "", "", "ch", "1")};
  p = stepProfile(bp, Unit::Inch);
  EXPECT_EQ(texts(p.msgs), std::vector<std::string>{"Step 1: front radius made smaller to fit (.38)"});
  EXPECT_EQ(moves(p),
            "G1 .62,0.\nG3 1.,-.38 R.38\nG1 1.,-.381\nG2 1.019,-.4 R.019\nG1 1.1,-.4\nG1 1.1,-.425\n"
            "G1 .625,-.9\nG1 0.,-.9\n");
}

TEST(BlueprintSteps, EveryMessage) {
  Blueprint bp;
  // Blank, negative and non-numeric entries each give an "enter" message; one row can give two,
  // and a distance not past the one before gives its own.
  bp.rows = {row("", "1"), row("1", ""), row("2", ".5"), row("-1", "x")};
  Profile p = stepProfile(bp, Unit::Inch);
  EXPECT_EQ(texts(p.msgs),
            (std::vector<std::string>{
                "Step 1: enter a diameter", "Step 2: enter a distance from the face",
                "Step 3: ends at .5 but the step before ends at 1. – distances from the face must "
                "keep getting bigger",
                "Step 4: enter a diameter", "Step 4: enter a distance from the face"}));
  // With any of these messages no moves or drawing points are made.
  EXPECT_TRUE(p.moves.empty());
  EXPECT_TRUE(p.pts.empty());
  bp.mode = "step";
  bp.rows = {row("1", "0")};
  // In step mode a length of zero asks for a length.
  EXPECT_EQ(texts(stepProfile(bp, Unit::Inch).msgs), std::vector<std::string>{"Step 1: enter a length"});
  bp.mode = "cum";
  bp.rows = {row("2", "1"), row("2", "2"), row("1", "3")};
  p = stepProfile(bp, Unit::Inch);
  EXPECT_TRUE(p.smaller);
  EXPECT_EQ(texts(p.msgs),
            std::vector<std::string>{"Some steps get smaller toward the chuck – that is fine for "
                                     "the drawing, but G71 roughing needs diameters that only get "
                                     "bigger."});
  // Diameters that shrink still give a profile; only smaller and the message mark it.
  EXPECT_EQ(moves(p), "G1 1.,0.\nG1 1.,-1.\nG1 1.,-2.\nG1 .5,-2.\nG1 .5,-3.\nG1 0.,-3.\n");
  // No rows gives no messages.
  EXPECT_TRUE(stepProfile(Blueprint{}, Unit::Inch).msgs.empty());
}

TEST(BlueprintSteps, Summary) {
  Settings s;
  const Blueprint bp = shaft();
  Summary sum = summarize(bp, stepProfile(bp, Unit::Inch), s, Unit::Inch);
  EXPECT_EQ(sum.part, "Finished part: 3 steps · largest Ø 2. in · length 3. in");
  // The stock line shows the settings' a and b, not values from the part.
  EXPECT_EQ(sum.stock, "Stock now: Ø2.5 × 3.5 in");
  Blueprint one;
  one.rows = {row("25.4", "50")};
  s.a = 63.5;
  s.b = 88.9;
  sum = summarize(one, stepProfile(one, Unit::Millimetre), s, Unit::Millimetre);
  EXPECT_EQ(sum.part, "Finished part: 1 step · largest Ø 25.4 mm · length 50. mm");
  EXPECT_EQ(sum.stock, "Stock now: Ø63.5 × 88.9 mm");
  one.rows[0].d = "";
  sum = summarize(one, stepProfile(one, Unit::Inch), s, Unit::Inch);
  // A step message leaves the part line empty and passes the message on.
  EXPECT_EQ(sum.part, "");
  EXPECT_EQ(sum.msgs, std::vector<std::string>{"Step 1: enter a diameter"});
}

TEST(BlueprintSteps, ModeSwitchThereAndBack) {
  Blueprint bp;
  // Distances include a blank, a zero and a value that does not fit the four-decimal output
  // evenly.
  bp.rows = {row("1", "1"), row("2", "3"), row("3", ""), row("4", "4.5"), row("5", "0"), row("6", "4.6667")};
  const Blueprint step = switchMode(bp, "step", Unit::Inch);
  EXPECT_EQ(step.mode, "step");
  std::vector<std::string> ls;
  for (const Row& r : step.rows) ls.push_back(r.l);
  // Each length is the distance minus the last filled one: 4.5 − 3 = 1.5, 4.6667 − 4.5 = .1667;
  // the blank stays blank and "0" stays as typed.
  EXPECT_EQ(ls, (std::vector<std::string>{"1.", "2.", "", "1.5", "0", ".1667"}));
  // Switching to the mode already set returns the blueprint unchanged.
  EXPECT_EQ(switchMode(step, "step", Unit::Inch), step);
  const Blueprint back = switchMode(step, "cum", Unit::Inch);
  ls.clear();
  for (const Row& r : back.rows) ls.push_back(r.l);
  // Summing back gives the distances again, now in program number style.
  EXPECT_EQ(ls, (std::vector<std::string>{"1.", "3.", "", "4.5", "0", "4.6667"}));
  EXPECT_EQ(back.mode, "cum");
}

// ---- Filling ----

TEST(BlueprintFill, TargetsAndKinds) {
  Blueprint bp;
  bp.rows = {row("1", ""), row("", "")};
  // A diameter without a focus: the first row without one.
  FillResult r = useDim(bp, {DimKind::Dia, 1.5}, std::nullopt, Unit::Inch);
  // With no focus a diameter goes to the first row without one, and focus moves on to that row's
  // length.
  EXPECT_EQ(r.bp.rows[1].d, "1.5");
  EXPECT_EQ(r.filled.row, 1);
  EXPECT_EQ(r.next->row, 1);
  EXPECT_EQ(r.next->box, "l");
  // A length: the first row with an empty length.
  r = useDim(r.bp, {DimKind::Len, 2}, std::nullopt, Unit::Inch);
  // Row 0 is the first row with an empty length.
  EXPECT_EQ(r.bp.rows[0].l, "2.");
  // All full: a new row.
  r = useDim(r.bp, {DimKind::Dia, 3}, std::nullopt, Unit::Inch);
  // When no row has room a new row is added.
  ASSERT_EQ(r.bp.rows.size(), 3u);
  EXPECT_EQ(r.bp.rows[2].d, "3.");
  // A radius needs a size box.
  r = useDim(r.bp, {DimKind::Rad, .25}, std::nullopt, Unit::Inch);
  // A radius without a focus cannot pick an edge, so nothing is filled and a message asks for a
  // box.
  EXPECT_FALSE(r.done);
  EXPECT_EQ(msgText(*r.msg, Unit::Inch),
            "Click the size box (front edge or fillet) where this goes, then click the dimension again");
  // Into the front size box: the edge becomes a radius; the back edge is off, so the next
  // box is the next row's diameter.
  r = useDim(r.bp, {DimKind::Rad, .25}, Focus{0, "fs"}, Unit::Inch);
  EXPECT_EQ(r.bp.rows[0].ft, "r");
  EXPECT_EQ(r.bp.rows[0].fs, ".25");
  EXPECT_EQ(r.next->row, 1);
  // The next box skips the back edge of row 0 because that edge is off.
  EXPECT_EQ(r.next->box, "d");
  // On the back edge's list: kind and size; the next box is its size.
  r = useDim(r.bp, {DimKind::Ch, .03}, Focus{1, "bt"}, Unit::Inch);
  EXPECT_EQ(r.bp.rows[1].bt, "ch");
  EXPECT_EQ(r.bp.rows[1].bs, ".03");
  // On an edge list the kind and size are both set, and focus goes to the size.
  EXPECT_EQ(r.next->box, "bs");
  // Anything else sets the text; the last box has no next.
  r = useDim(r.bp, {DimKind::Rad, .5}, Focus{2, "l"}, Unit::Inch);
  EXPECT_EQ(r.bp.rows[2].l, ".5");
  // Row 2's length is the last box of the table, so there is no next.
  EXPECT_FALSE(r.next);
  // A focus on a row that is gone: the usual target.
  r = useDim(r.bp, {DimKind::Len, 4}, Focus{9, "d"}, Unit::Inch);
  // The focus row does not exist, so the length goes to the first empty length, row 1.
  EXPECT_EQ(r.bp.rows[1].l, "4.");
}

TEST(BlueprintFill, HitBoxChoosesForTheFocusedBox) {
  const std::vector<Dim> dims{{DimKind::Len, 2}, {DimKind::Dia, 1.5}, {DimKind::Rad, .25}};
  // The focused box picks the dim of its kind; an edge size takes the radius.
  EXPECT_EQ(chooseDim(dims, Focus{0, "d"}), (Dim{DimKind::Dia, 1.5}));
  EXPECT_EQ(chooseDim(dims, Focus{0, "l"}), (Dim{DimKind::Len, 2}));
  EXPECT_EQ(chooseDim(dims, Focus{0, "bs"}), (Dim{DimKind::Rad, .25}));
  EXPECT_EQ(chooseDim(dims, std::nullopt), (Dim{DimKind::Len, 2}));
  // When no dim matches the box, the only one given is used.
  EXPECT_EQ(chooseDim({{DimKind::Len, 2}}, Focus{0, "d"}), (Dim{DimKind::Len, 2}));
}

TEST(BlueprintFill, GuessFromTheDiameters) {
  Blueprint bp;
  bp.rows = {row("9", "9")};
  GuessResult g =
      guessSteps(bp, {{DimKind::Dia, 2}, {DimKind::Len, 1}, {DimKind::Dia, 1.5}, {DimKind::Dia, 2}}, true,
                 false, Unit::Inch);
  ASSERT_EQ(g.bp.rows.size(), 2u);
  // The old rows are replaced by one row per distinct diameter, smallest first, with blank
  // lengths; the repeated 2 and the length are dropped.
  EXPECT_EQ(g.bp.rows[0], row("1.5", ""));
  EXPECT_EQ(g.bp.rows[1], row("2.", ""));
  EXPECT_EQ(msgText(g.msg, Unit::Inch),
            "Added 2 steps from the Ø dimensions, smallest first – check the order and fill in the lengths");
  EXPECT_EQ(msgText(guessSteps(bp, {{DimKind::Dia, 2}}, true, false, Unit::Inch).msg, Unit::Inch),
            "Added 1 step from the Ø dimensions, smallest first – check the order and fill in the lengths");
  const std::vector<Dim> lengths{{DimKind::Len, 1}};
  // With the third argument false nothing changes and the message asks for a drawing.
  g = guessSteps(bp, lengths, false, false, Unit::Inch);
  EXPECT_FALSE(g.done);
  EXPECT_EQ(g.bp.rows, bp.rows);
  EXPECT_EQ(msgText(g.msg, Unit::Inch), "Import a drawing first");
  // With only lengths, the fourth argument picks the scanner message over the plain one.
  EXPECT_EQ(
      msgText(guessSteps(bp, lengths, true, true, Unit::Inch).msg, Unit::Inch),
      "The scanner can’t read the Ø sign, so it can’t tell which numbers are diameters – click a box below "
      "(OD, Bore…), then click its number on the drawing");
  EXPECT_EQ(msgText(guessSteps(bp, lengths, true, false, Unit::Inch).msg, Unit::Inch),
            "No diameters (Ø) were found on this drawing – click a box below, then click its number on the "
            "drawing");
}

// ---- Stock and program ----

TEST(BlueprintStock, EachRule) {
  const Profile p = stepProfile(shaft(), Unit::Inch);  // Ø2 × 3
  Settings s;
  StockResult r = fitStock(p, s, Unit::Inch);
  ASSERT_TRUE(r.ok);
  // Diameter 2 plus .125 is already a multiple of .125, so it stays 2.125.
  EXPECT_EQ(r.settings.a, 2.125);
  EXPECT_EQ(r.settings.b, 4.25);
  EXPECT_EQ(r.settings.z0, -130);
  EXPECT_EQ(r.settings.xm, 25);
  EXPECT_EQ(r.settings.hx, 10);
  EXPECT_EQ(msgText(r.msg, Unit::Inch), "Stock set to Ø2.125 × 4.25 in (part + jaw grip + a little extra)");
  s.type = "mill";
  s.z0 = -3;
  s.xm = 3;
  s.hx = 2.125;
  s.jg = .5;
  // A mill setting is switched to lathe, and with jg .5 the length becomes 3 + .5 + .25 = 3.75.
  r = fitStock(p, s, Unit::Inch);
  EXPECT_EQ(r.settings.type, "lathe");
  EXPECT_EQ(r.settings.b, 3.75);
  EXPECT_EQ(r.settings.z0, -6);
  EXPECT_EQ(r.settings.xm, 5);
  EXPECT_EQ(r.settings.hx, 4);
  // Already on a multiple of .125 after adding: stays.
  Blueprint b;
  b.rows = {row("1.875", "1")};
  EXPECT_EQ(fitStock(stepProfile(b, Unit::Inch), Settings{}, Unit::Inch).settings.a, 2);
  b.rows = {row("2.1", "1")};
  // 2.1 + .125 = 2.225 rounds up to the next .125, 2.25.
  EXPECT_EQ(fitStock(stepProfile(b, Unit::Inch), Settings{}, Unit::Inch).settings.a, 2.25);
  // Millimetres: + 3 up to a whole number, + 5 on the length, home X + 25.
  b.rows = {row("40.2", "30.0004")};
  Settings mm = defaultSettings(Unit::Millimetre);
  mm.hx = 40;
  r = fitStock(stepProfile(b, Unit::Millimetre), mm, Unit::Millimetre);
  EXPECT_EQ(r.settings.a, 44);
  EXPECT_EQ(r.settings.b, 60.4);
  // Home X is the new diameter 44 plus 25.
  EXPECT_EQ(r.settings.hx, 69);
  EXPECT_EQ(msgText(r.msg, Unit::Millimetre),
            "Stock set to Ø44. × 60.4 mm (part + jaw grip + a little extra)");
  r = fitStock(Profile{}, Settings{}, Unit::Inch);
  // An empty profile gives no stock.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(msgText(r.msg, Unit::Inch), "Fill in the steps first");
}

TEST(BlueprintProgram, InchFullProgram) {
  // With the last argument true the program gets units, home, tool, spindle and end lines around
  // the cycles.
  const ProgramResult r = writeProgram(stepProfile(shaft(), Unit::Inch), Settings{}, Unit::Inch, true);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(
      join(r.lines),
      "(BLUEPRINT PART – OD PROFILE)\n(CHECK EVERY NUMBER AGAINST THE DRAWING)\nG20\nG28 U0 W0\n"
      "T0101 (OD ROUGH / FINISH)\nG50 S1300\nG96 S500 M3\nG0 X2.6 Z.1\nG71 U.06 R.02\n"
      "G71 P100 Q200 U.015 W.005 F.012\nN100 G0 X.9\nG1 Z0. F.005\nG1 X1. Z-.05\nG1 Z-.9\nG2 X1.2 Z-1. R.1\n"
      "G1 X1.5\nG1 Z-2.\nG1 X1.8\nG3 X2. Z-2.1 R.1\nG1 Z-2.95\nG1 X1.9 Z-3.\nN200 G1 X2.6\nG70 P100 Q200\n"
      "G0 X2.6 Z.1\nM5\nG28 U0 W0\nM30\n");
  EXPECT_EQ(msgText(r.msg, Unit::Inch), "G71 roughing + G70 finishing inserted – press ▶ Play to watch it");
}

TEST(BlueprintProgram, MillimetresFullProgram) {
  Blueprint bp;
  bp.rows = {row("20", "10", "ch", "1"), row("40", "30")};
  Settings s = defaultSettings(Unit::Millimetre);
  // mx sets the G50 spindle limit.
  s.mx = 2000;
  const ProgramResult r = writeProgram(stepProfile(bp, Unit::Millimetre), s, Unit::Millimetre, true);
  EXPECT_EQ(
      join(r.lines),
      "(BLUEPRINT PART – OD PROFILE)\n(CHECK EVERY NUMBER AGAINST THE DRAWING)\nG21\nG28 U0 W0\n"
      "T0101 (OD ROUGH / FINISH)\nG50 S2000\nG96 S150 M3\nG0 X65.5 Z2.\nG71 U1.5 R.5\n"
      "G71 P100 Q200 U.4 W.1 F.25\nN100 G0 X18.\nG1 Z0. F.12\nG1 X20. Z-1.\nG1 Z-10.\nG1 X40.\nG1 Z-30.\n"
      "N200 G1 X65.5\nG70 P100 Q200\nG0 X65.5 Z2.\nM5\nG28 U0 W0\nM30\n");
}

TEST(BlueprintProgram, ArcsReversedIntoAProgramThatHasText) {
  Settings s;
  s.arcRev = 1;
  // The clearance goes .1 past the Ø2 part: X2.1.
  s.a = 1.5;  // smaller than the part: the clearance goes by the part
  // With false only the comments and cycles are written; arcRev swaps each G2 and G3.
  const ProgramResult r = writeProgram(stepProfile(shaft(), Unit::Inch), s, Unit::Inch, false);
  EXPECT_EQ(
      join(r.lines),
      "(BLUEPRINT PART – OD PROFILE)\n(CHECK EVERY NUMBER AGAINST THE DRAWING)\nG0 X2.1 Z.1\n"
      "G71 U.06 R.02\nG71 P100 Q200 U.015 W.005 F.012\nN100 G0 X.9\nG1 Z0. F.005\nG1 X1. Z-.05\nG1 Z-.9\n"
      "G3 X1.2 Z-1. R.1\nG1 X1.5\nG1 Z-2.\nG1 X1.8\nG2 X2. Z-2.1 R.1\nG1 Z-2.95\nG1 X1.9 Z-3.\n"
      "N200 G1 X2.1\nG70 P100 Q200\nG0 X2.1 Z.1\n");
}

TEST(BlueprintProgram, Refusals) {
  EXPECT_EQ(msgText(writeProgram(Profile{}, Settings{}, Unit::Inch, true).msg, Unit::Inch),
            "Fill in the steps first");
  Blueprint bp;
  bp.rows = {row("2", "1"), row("1", "2")};
  const ProgramResult smaller = writeProgram(stepProfile(bp, Unit::Inch), Settings{}, Unit::Inch, true);
  EXPECT_FALSE(smaller.ok);
  // Shrinking diameters give no lines at all.
  EXPECT_TRUE(smaller.lines.empty());
  EXPECT_EQ(
      msgText(smaller.msg, Unit::Inch),
      "G71 needs diameters that only get bigger toward the chuck – change the steps or program this part by "
      "hand");
  Settings mill;
  mill.type = "mill";
  EXPECT_EQ(msgText(writeProgram(stepProfile(shaft(), Unit::Inch), mill, Unit::Inch, true).msg, Unit::Inch),
            "Switch Stock & Machine to Lathe first");
}

}  // namespace
}  // namespace tvx::bp
