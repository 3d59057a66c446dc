/*
 * Checks the workspace helpers through table-driven cases: shortening a WebGL renderer string and
 * flagging software renderers, sorting a user agent into a browser family, building
 * graphics-acceleration help for each place, the host version gates, the problem report's log,
 * error and info text, the About box's grouping and search, the button-size steps and one-time
 * upgrades, and picture fitting. Most tests loop over a Case array and stream the row's name or
 * input after each expectation, so a failing row names itself. sampleLog supplies one change log
 * to both About tests.
 */
#include "workspace/desktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workspace/version.h"

namespace tvx::workspace {
namespace {

// The rows show ANGLE wrappers reduced to the device text, with the bracketed hex id and the
// driver suffix cut. Every SwiftShader spelling collapses to one label, and a text with nothing
// left after the cuts comes back whole.
TEST(Graphics, ShortNameAndSoftwareFlag) {
  struct Case {
    const char* renderer;
    const char* name;
    bool software;
  };
  const Case cases[] = {
      {"ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 (0x00002504) Direct3D11 vs_5_0 ps_5_0, D3D11)",
       "NVIDIA GeForce RTX 3060", false},
      {"ANGLE (Intel, Intel(R) UHD Graphics 620 (0x00005917) Direct3D11 vs_5_0 ps_5_0, D3D11)",
       "Intel(R) UHD Graphics 620", false},
      {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)",
       "SwiftShader (software)", true},
      {"Google SwiftShader", "SwiftShader (software)", true},
      {"SWIFTSHADER", "SwiftShader (software)", true},
      {"GeForce GTX 1050/PCIe/SSE2", "GeForce GTX 1050", false},
      {"AMD Radeon Pro 560 OpenGL Engine", "AMD Radeon Pro 560", false},
      {"Apple M1 Metal Renderer", "Apple M1", false},
      // Nothing left after the cuts: the whole text.
      {"OpenGL ES 3.0", "OpenGL ES 3.0", false},
      {"/PCIe/SSE2", "/PCIe/SSE2", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      // Not ANGLE's: the commas stay.
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", "softpipe", true},
      {"Microsoft Basic Render Driver", "Microsoft Basic Render Driver", true},
      {"ANGLE (Microsoft, Microsoft Basic Render Driver Direct3D11 vs_5_0 ps_5_0, D3D11)",
       "Microsoft Basic Render Driver", true},
      {"lavapipe (LLVM 15)", "lavapipe (LLVM 15)", true},
      {"no WebGL", "no WebGL", false},
  };
  for (const Case& k : cases) {
    // The rows carry no names, so the raw renderer string is streamed to tell a failing row apart.
    EXPECT_EQ(shortGraphicsName(k.renderer), k.name) << k.renderer;
    EXPECT_EQ(isSoftwareRenderer(k.renderer), k.software) << k.renderer;
  }
}

// Edge and Opera agents also contain Chrome and Safari tokens, and the HeadlessChrome agent
// contains Safari, yet each row expects its own family, so the more specific token has to win; an
// agent with none of the tokens is Other.
TEST(Graphics, BrowserFamilyInTestOrder) {
  const std::pair<const char*, GpuWhere> cases[] = {
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:121.0) Gecko/20100101 Firefox/121.0", GpuWhere::Firefox},
      {"Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 Chrome/120.0 Safari/537.36 Edg/120.0",
       GpuWhere::Edge},
      {"Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 Chrome/120.0 Safari/537.36 OPR/105.0",
       GpuWhere::Opera},
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 HeadlessChrome/120.0 Safari/537.36",
       GpuWhere::Chrome},
      {"Mozilla/5.0 (Macintosh) AppleWebKit/605.1.15 Version/17.1 Safari/605.1.15", GpuWhere::Safari},
      {"curl/8.0", GpuWhere::Other},
  };
  for (const auto& [ua, where] : cases) EXPECT_EQ(browserFamily(ua), where) << ua;
}

// Each row fixes the place, whether the system is Windows and the optional force state. It then
// checks the step count, the buttons, the settings address and how the first step begins. For
// example, a Windows desktop host with force false gets three steps with Fix and WinUpdate, while
// force unset gets two steps and no buttons.
TEST(Graphics, HelpPerPlace) {
  using B = GpuButton;
  struct Case {
    const char* name;
    GpuWhere where;
    bool windows;
    // Set only in desktop-host rows; the desktop row that leaves it unset is the one named an
    // older host.
    std::optional<bool> force;
    size_t steps;
    std::vector<GpuButton> buttons;
    const char* address;
    const char* firstStepStart;
  };
  const Case cases[] = {
      {"desktop host that can force",
       GpuWhere::Desktop,
       true,
       false,
       3,
       {B::Fix, B::WinUpdate},
       "",
       "Click <b>⚡ Turn on and restart Tornavix</b>"},
      {"desktop host already forced",
       GpuWhere::Desktop,
       true,
       true,
       4,
       {B::WinUpdate},
       "",
       "Tornavix already has graphics acceleration forced on"},
      {"older desktop host", GpuWhere::Desktop, true, std::nullopt, 2, {}, "", "Get the newest Tornavix"},
      {"firefox on Windows", GpuWhere::Firefox, true, std::nullopt, 5, {B::WinUpdate}, "", "Open the ☰ menu"},
      {"firefox elsewhere", GpuWhere::Firefox, false, std::nullopt, 4, {}, "", "Open the ☰ menu"},
      {"safari", GpuWhere::Safari, false, std::nullopt, 1, {}, "", "Safari always uses"},
      {"edge on Windows",
       GpuWhere::Edge,
       true,
       std::nullopt,
       4,
       {B::Copy, B::WinUpdate},
       "edge://settings/system",
       "Click <b>📋 Copy settings address</b>"},
      {"opera elsewhere",
       GpuWhere::Opera,
       false,
       std::nullopt,
       4,
       {B::Copy},
       "opera://settings/system",
       "Click <b>📋"},
      {"chrome",
       GpuWhere::Chrome,
       false,
       std::nullopt,
       4,
       {B::Copy},
       "chrome://settings/system",
       "Click <b>📋"},
      {"another browser takes chrome's address",
       GpuWhere::Other,
       true,
       std::nullopt,
       4,
       {B::Copy, B::WinUpdate},
       "chrome://settings/system",
       "Click <b>📋"},
  };
  for (const Case& k : cases) {
    const GraphicsHelp help = graphicsHelp(k.where, k.windows, k.force);
    EXPECT_EQ(help.steps.size(), k.steps) << k.name;
    EXPECT_EQ(help.buttons, k.buttons) << k.name;
    EXPECT_EQ(help.address, k.address) << k.name;
    // ASSERT ends the test here, so steps[0] is never read from an empty list.
    ASSERT_FALSE(help.steps.empty()) << k.name;
    // rfind starting at position 0 can only match at index 0, so a result of 0 means steps[0]
    // begins with the expected prefix.
    EXPECT_EQ(help.steps[0].rfind(k.firstStepStart, 0), 0u) << k.name << ": " << help.steps[0];
  }
  // The browser wording differs only where the table says so.
  EXPECT_EQ(graphicsHelp(GpuWhere::Edge, false, {}).steps[1],
            "Under <b>System and performance</b>, turn on <b>Use graphics acceleration when available</b>.");
  EXPECT_EQ(graphicsHelp(GpuWhere::Chrome, false, {}).steps[1],
            "Turn on <b>Use graphics acceleration when available</b>.");
  // On Windows the last step names the Windows Update button, and the next check shows the same
  // step without it elsewhere.
  EXPECT_EQ(
      graphicsHelp(GpuWhere::Chrome, true, {}).steps[3],
      "Still off after that? Update your graphics driver (<b>🔄 Open Windows Update</b> → Optional updates) "
      "and restart the computer.");
  EXPECT_EQ(graphicsHelp(GpuWhere::Chrome, false, {}).steps[3],
            "Still off after that? Update your graphics driver and restart the computer.");
}

// The expectations match newer-or-equal against 1.4 with numeric parts: 1.10 passes because 10
// beats 4 as a number, 1.3.9 stays below 1.4, and an empty version is false.
TEST(Host, FoldersOpenFromApp14ByTheVersionRule) {
  const std::pair<const char*, bool> cases[] = {
      {"1.3", false}, {"1.4", true},  {"1.9", true}, {"1.10", true},   {"1.99", true},
      {"2.0", true},  {"10.0", true}, {"", false},   {"1.3.9", false}, {"1.4.0", true},
  };
  for (const auto& [app, open] : cases) EXPECT_EQ(opensFolders(app), open) << "'" << app << "'";
}

// A missing part counts as 0, so 3.55 and 3.55.0 are equal and neither is newer. 3.6 is older than
// 3.55 because 6 is less than 55.
TEST(Host, VersionRuleAsTheHostUsesIt) {
  EXPECT_FALSE(newer("3.55", "3.55.0"));
  EXPECT_TRUE(newer("3.55.1", "3.55"));
  EXPECT_FALSE(newer("3.6", "3.55"));
}

// reportLog rewrites a line-leading yyyy-mm-dd HH:MM:SS stamp as MM/DD/YYYY h:MM:SS AM/PM, drops
// carriage returns, trims the text, keeps the last 20 lines and gives (empty) when nothing
// remains. For example, 00:05:09 becomes 12:05:09 AM and 13:07:00 becomes 1:07:00 PM.
TEST(Report, HostLogInTwelveHourForm) {
  struct Case {
    const char* name;
    std::string log;
    std::string want;
  };
  std::string many;
  // Builds 25 CRLF-ended lines stamped 14:00:01 to 14:00:25, with seconds below 10 zero-padded.
  for (int i = 1; i <= 25; ++i)
    many += "2026-03-07 14:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "  line " +
            std::to_string(i) + "\r\n";
  std::string last20;
  for (int i = 6; i <= 25; ++i)
    last20 += (i > 6 ? "\n" : "") + std::string("03/07/2026 2:00:") + (i < 10 ? "0" : "") +
              std::to_string(i) + " PM  line " + std::to_string(i);
  const Case cases[] = {
      {"midnight", "2026-03-07 00:05:09  started", "03/07/2026 12:05:09 AM  started"},
      {"noon", "2026-03-07 12:00:00  noon", "03/07/2026 12:00:00 PM  noon"},
      {"one in the afternoon", "2026-12-31 13:07:00  x", "12/31/2026 1:07:00 PM  x"},
      {"morning", "2026-01-02 09:30:15  y", "01/02/2026 9:30:15 AM  y"},
      {"a stamp inside a message is left alone", "[page] at 2026-03-07 14:05:09 it broke",
       "[page] at 2026-03-07 14:05:09 it broke"},
      {"carriage returns dropped, the text trimmed; a stamp after a blank is not line-leading",
       "\n  2026-03-07 14:05:09  a\r\n 2026-03-07 15:05:09  b\r\n\r\n",
       "03/07/2026 2:05:09 PM  a\n 2026-03-07 15:05:09  b"},
      {"25 lines keep the last 20", many, last20},
      {"empty", "", "(empty)"},
      {"only blanks", "\r\n \r\n", "(empty)"},
  };
  for (const Case& k : cases) EXPECT_EQ(reportLog(k.log), k.want) << k.name;
}

// reportErrors converts each pair's stamp the same way and joins the pairs in the given order.
// reportInfo is checked whole for a page in a browser, then piece by piece for a desktop host.
TEST(Report, PageErrorsAndInfoLines) {
  EXPECT_EQ(reportErrors({}), "No errors");
  EXPECT_EQ(
      reportErrors({{"2026-03-07 14:05:09", "promise: boom"}, {"2026-03-07 00:00:01", "error @ main.js:3"}}),
      "03/07/2026 2:05:09 PM  promise: boom\n03/07/2026 12:00:01 AM  error @ main.js:3");

  ReportFacts f;
  f.version = "3.60.1";
  f.now = "2026-03-07 16:45:03";
  f.zone = "Europe/Berlin";
  f.userAgent = "UA";
  f.screen = "1920×1080 @ 1.25x, window 1500×900";
  f.tabs = 3;
  f.renderer = "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)";
  f.software = true;
  f.service = "Claude";
  EXPECT_EQ(
      reportInfo(f),
      "Tornavix problem report\nVersion: v3.60.1 (Claude)\nDate: 03/07/2026 4:45:03 PM (Europe/Berlin)\n"
      "Browser: UA\nScreen: 1920×1080 @ 1.25x, window 1500×900\nOpen programs: 3\n"
      "Graphics: SwiftShader (software) [" +
          f.renderer + "] – SOFTWARE (hardware acceleration off)");

  f.desktop = true;
  f.software = false;
  f.renderer = "";
  // For this host the expected text prints 1.8 as the app version, 3.60.0 as the page version it
  // was built with, portable from the flag, then the data folder, backups folder and count.
  f.host = HostFacts{"1.8", "1.8", "3.60.0", true, "C:\\T", "C:\\T\\Backups", 12};
  const std::string info = reportInfo(f);
  EXPECT_NE(info.find("Version: v3.60.1 (Tornavix for Windows)\n"), std::string::npos) << info;
  // An empty renderer reads as unknown with empty brackets, and with software false no SOFTWARE
  // suffix follows.
  EXPECT_NE(info.find("\nGraphics: unknown []\n"), std::string::npos) << info;
  EXPECT_NE(info.find("\nWindows app: 1.8 (built with page v3.60.0) – portable\nData folder: C:\\T\n"
                      "Backups: 12 in C:\\T\\Backups"),
            std::string::npos)
      << info;
  // A host that only reports `exe`.
  f.host = HostFacts{"", "1.2", "", false, "D", "B", 0};
  // With the first and third fields empty, the app version 1.2 is still printed, and the
  // page-version and portable parts are left out.
  EXPECT_NE(reportInfo(f).find("\nWindows app: 1.2\nData folder: D\nBackups: 0 in B"), std::string::npos);
}

// Newest first, as the About tests expect; the last entry has no date, which the grouping titles
// Earlier.
std::vector<ChangeVersion> sampleLog() {
  return {
      {"3.62", "March 2026", {"Graphics check", "About box search"}},
      {"3.61", "March 2026", {"Feedback pictures"}},
      {"3.60", "February 2026", {"Jaw drawing fix", "G72 facing"}},
      {"3.59", "February 2026", {"Tool table", "Update prompt", "Jaw colours"}},
      {"3.58", "February 2026", {"Faster backplot"}},
      {"3.57", "January 2026", {"Thread cycles"}},
      {"3.50", "", {"First release", "G71 roughing"}},
  };
}

// changeView keeps the first three entries as latest and groups the rest by date, newest first
// within a group. A title spans the versions from low to high and sums their changes: 3.59's three
// and 3.58's one give 4 changes, and a single change is worded in the singular.
TEST(About, LatestThreeAndGroupsByDate) {
  const ChangeView view = changeView(sampleLog());
  ASSERT_EQ(view.latest.size(), 3u);
  EXPECT_EQ(view.latest[0].version, "3.62");
  EXPECT_EQ(view.latest[2].version, "3.60");
  std::vector<std::string> titles;
  for (const ChangeGroup& g : view.earlier) titles.push_back(g.title);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"February 2026 · v3.58 – v3.59 · 4 changes",
                                      "January 2026 · v3.57 · 1 change", "Earlier · v3.50 · 2 changes"}));
  EXPECT_EQ(view.earlier[0].versions.size(), 2u);
  EXPECT_EQ(view.earlier[0].versions[0].version, "3.59");

  // With only two entries both fit in latest and no group is made; an entry with no change lines
  // is accepted.
  const ChangeView small = changeView({{"1.1", "May", {"a"}}, {"1.0", "", {}}});
  EXPECT_EQ(small.latest.size(), 2u);
  EXPECT_TRUE(small.earlier.empty());
}

// The query is trimmed and matched without regard to case. On v3.6 the matching versions keep all
// their lines, 2+1+2 = 5 changes. On JAW only the matching lines are kept, and the heading counts
// those lines.
TEST(About, SearchOnVersionOrWord) {
  const auto log = sampleLog();
  ChangeSearch s = searchChanges(log, "v3.6");
  EXPECT_EQ(s.heading, "5 matching changes");
  ASSERT_EQ(s.versions.size(), 3u);
  EXPECT_EQ(s.versions[2].lines, (std::vector<std::string>{"Jaw drawing fix", "G72 facing"}));

  s = searchChanges(log, "  JAW ");
  EXPECT_EQ(s.heading, "2 matching changes");
  ASSERT_EQ(s.versions.size(), 2u);
  EXPECT_EQ(s.versions[0].version, "3.60");
  EXPECT_EQ(s.versions[0].lines, std::vector<std::string>{"Jaw drawing fix"});
  EXPECT_EQ(s.versions[1].lines, std::vector<std::string>{"Jaw colours"});
  EXPECT_EQ(s.versions[1].date, "February 2026");

  s = searchChanges(log, "spindle");
  EXPECT_EQ(s.heading, "No changes mention that.");
  EXPECT_TRUE(s.versions.empty());
}

// Each expected factor is 1.1 times the step taken as a fraction: 110 gives 1.21 and 125 gives
// 1.375. The doubles are compared exactly, and nextButtonSize stops at both ends.
TEST(ButtonSize, StepsFactorsAndEnds) {
  const double factors[] = {0.88, 0.99, 1.1, 1.21, 1.375, 1.54, 1.76};
  for (size_t i = 0; i < buttonSizeSteps().size(); ++i) {
    EXPECT_EQ(buttonFactor(buttonSizeSteps()[i]), factors[i]);
    EXPECT_EQ(buttonPercent(factors[i]), buttonSizeSteps()[i]);
  }
  EXPECT_EQ(nextButtonSize(160, +1), 160);
  EXPECT_EQ(nextButtonSize(80, -1), 80);
  EXPECT_EQ(nextButtonSize(110, +1), 125);
  EXPECT_EQ(nextButtonSize(125, -1), 110);
}

TEST(ButtonSize, OneTimeUpgrades) {
  struct Case {
    const char* name;
    std::optional<double> stored;
    bool uz125, uz110, uzb;
    std::optional<double> factor;
    std::vector<std::string> markers;
  };
  const Case cases[] = {
      {"an old 1 goes through all three",
       1.0,
       false,
       false,
       false,
       1.1,
       {"gcbp_uz125", "gcbp_uz110", "gcbp_uzb"}},
      {"after the first upgrade 1 is a choice", 1.0, true, false, false, 0.99, {"gcbp_uz110", "gcbp_uzb"}},
      {"1.25 becomes 1.1", 1.25, true, false, true, 1.1, {"gcbp_uz110"}},
      {"a loose factor snaps", 1.5, true, true, false, 1.54, {"gcbp_uzb"}},
      {"all done: unchanged", 1.3, true, true, true, 1.3, {}},
      {"nothing stored stays nothing",
       std::nullopt,
       false,
       false,
       false,
       std::nullopt,
       {"gcbp_uz125", "gcbp_uz110", "gcbp_uzb"}},
  };
  for (const Case& k : cases) {
    const ButtonUpgrade up = upgradeButtonFactor(k.stored, k.uz125, k.uz110, k.uzb);
    ASSERT_EQ(up.factor.has_value(), k.factor.has_value()) << k.name;
    if (k.factor) {
      // A tolerance lets the snapped factor differ from the literal by rounding.
      EXPECT_NEAR(*up.factor, *k.factor, 1e-12) << k.name;
    }
    EXPECT_EQ(up.markers, k.markers) << k.name;
  }
}

// fitPicture caps the longer side at 1600, keeps the ratio and never enlarges. For example,
// 5000×333 scales by 0.32 to 106.56 and is expected as 107, so the short side rounds to nearest;
// 0×0 stays 0×0.
TEST(Pictures, FitLongerSideNeverEnlarged) {
  struct Case {
    int w, h, fw, fh;
  };
  const Case cases[] = {
      {4000, 3000, 1600, 1200},
      {1200, 800, 1200, 800},
      {3000, 4000, 1200, 1600},
      {1601, 1, 1600, 1},
      {1600, 900, 1600, 900},
      {5000, 333, 1600, 107},
      {0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    const PictureSize s = fitPicture(k.w, k.h);
    EXPECT_EQ(s.width, k.fw) << k.w << "x" << k.h;
    EXPECT_EQ(s.height, k.fh) << k.w << "x" << k.h;
  }
}

}  // namespace
}  // namespace tvx::workspace
