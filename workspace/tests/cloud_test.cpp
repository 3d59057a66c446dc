// The cloud copy: the hash (values worked out by hand, FNV-1a 32 over UTF-16 units, checked
// against the published FNV vectors for ASCII), document ids, push plans and every decision
// at start, with chunked values read back through the same rules.
#include "workspace/cloud.h"

#include <gtest/gtest.h>

#include <functional>

namespace tvx::workspace {
namespace {

TEST(TextHash, Vectors) {
  const struct {
    Text text;
    const char* hash;
  } cases[] = {
      {u"", "ztntfp.0"},         // the basis 2166136261 in base 36
      {u"a", "1r9wi7g.1"},       // 0xe40c292c
      {u"foobar", "1h5yxyg.6"},  // 0xbf9cf968
      {u"Ø", "pte5k7.1"},        // U+00D8 is one unit, not two bytes
      {u"📂", "3norz2.2"},        // a surrogate pair: two units
      {u"O0001 (⌀ 📂)", "1wisra1.12"},
  };
  for (const auto& c : cases) EXPECT_EQ(textHash(c.text), c.hash) << toUtf8(c.text);
}

TEST(DocumentIds, EveryOtherCharacterBecomesAnUnderscore) {
  EXPECT_EQ(documentId("didizuduri.settings.v1"), "k_didizuduri_settings_v1");
  EXPECT_EQ(documentId("gcbp_macros"), "k_gcbp_macros");
  EXPECT_EQ(documentId("a-b c/9"), "k_a_b_c_9");
  EXPECT_EQ(chunkId("gcbp_tplx", 12), "k_gcbp_tplx_12");
}

// A write as one line: id, main or chunk, t, h, n, and the value's length.
std::string line(const CloudWrite& w) {
  return w.id +
         (w.main ? " main t=" + std::to_string(static_cast<long long>(w.t)) + " n=" + std::to_string(w.n)
                 : " chunk") +
         " h=" + w.h + " len=" + std::to_string(w.v.size());
}

std::vector<std::string> lines(const PushPlan& plan) {
  std::vector<std::string> out;
  for (const CloudWrite& w : plan.writes) out.push_back(line(w));
  return out;
}

Text units(std::size_t count, char16_t c = u'x') { return Text(count, c); }

TEST(PushPlan, ChunkCountsAndLengths) {
  const struct {
    std::size_t length;
    std::vector<std::string> writes;  // after the hash, which the next test checks
  } cases[] = {
      {0, {"k_gcbp_macros main n=0 len=0"}},
      {60000, {"k_gcbp_macros main n=1 len=60000"}},
      {60001,
       {"k_gcbp_macros_0 chunk len=60000", "k_gcbp_macros_1 chunk len=1", "k_gcbp_macros main n=2 len=0"}},
      {130001,
       {"k_gcbp_macros_0 chunk len=60000", "k_gcbp_macros_1 chunk len=60000",
        "k_gcbp_macros_2 chunk len=10001", "k_gcbp_macros main n=3 len=0"}},
  };
  for (const auto& c : cases) {
    const Text value = units(c.length);
    const PushPlan plan = planPush({{{"gcbp_macros", value}}, {}, {}}, 1700000000000);
    std::vector<std::string> got;
    for (const CloudWrite& w : plan.writes) {
      EXPECT_EQ(w.h, textHash(value));
      EXPECT_EQ(w.key, "gcbp_macros");
      got.push_back(w.id + (w.main ? " main n=" + std::to_string(w.n) : " chunk") +
                    " len=" + std::to_string(w.v.size()));
      if (w.main) {
        EXPECT_EQ(w.t, 1700000000000);
      }
    }
    EXPECT_EQ(got, c.writes) << c.length;
    if (c.length <= kChunkUnits) {
      EXPECT_EQ(plan.writes.back().v, value);
    }
    EXPECT_EQ(plan.pushed, (PushedHashes{{"gcbp_macros", textHash(value)}}));
    EXPECT_EQ(plan.sync, (SyncTimes{{"gcbp_macros", 1700000000000}}));
  }
}

TEST(PushPlan, ACutNeverPartsASurrogatePair) {
  // 📂 at units 59,999 and 60,000: cutting at 60,000 would leave half of it in each chunk.
  Text value = units(59999) + u"📂" + units(5);
  const auto spans = chunkSpans(value);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0], std::make_pair(std::size_t{0}, std::size_t{59999}));
  EXPECT_EQ(spans[1], std::make_pair(std::size_t{59999}, value.size()));
  const PushPlan plan = planPush({{{"gcbp_tplx", value}}, {}, {}}, 5);
  ASSERT_EQ(plan.writes.size(), 3u);
  EXPECT_EQ(plan.writes[1].v, u"📂" + units(5));
  EXPECT_EQ(plan.writes[2].n, 2u);
  // The pair just before a cut stays whole in the first chunk.
  EXPECT_EQ(chunkSpans(units(59998) + u"📂" + units(3))[0].second, 60000u);
  // Exactly two full chunks with a pair at the cut need a third.
  EXPECT_EQ(chunkSpans(units(59999) + u"📂" + units(59999)).size(), 3u);
}

TEST(PushPlan, OnlyChangedSyncedKeysGo) {
  const CloudState state{{{"gcbp_uz", u"1.1"}, {"gcbp_defS", u"{}"}, {"gcbp_pd", u"{\"od\":[]}"}},
                         {{"gcbp_uz", 10}, {"gcbp_defS", 10}, {"gcbp_fm", 3}},
                         {{"gcbp_uz", textHash(u"1.1")}, {"gcbp_defS", textHash(u"{\"a\":1}")}}};
  const PushPlan plan = planPush(state, 99);
  EXPECT_EQ(lines(plan),
            (std::vector<std::string>{"k_gcbp_defS main t=99 n=1 h=" + textHash(u"{}") + " len=2"}));
  EXPECT_EQ(plan.sync, (SyncTimes{{"gcbp_uz", 10}, {"gcbp_defS", 99}}));
  EXPECT_EQ(plan.pushed, (PushedHashes{{"gcbp_uz", textHash(u"1.1")}, {"gcbp_defS", textHash(u"{}")}}));
  EXPECT_TRUE(
      planPush(CloudState{{{"gcbp_uz", u"1.1"}}, {}, {{"gcbp_uz", textHash(u"1.1")}}}, 1).writes.empty());
}

// The documents a push writes, as a reader finds them.
CloudDocs docsOf(const PushPlan& plan) {
  CloudDocs docs;
  for (const CloudWrite& w : plan.writes) {
    CloudDoc d;
    if (w.main) {
      d.t = w.t;
      d.n = static_cast<double>(w.n);
    }
    d.h = w.h;
    d.v = w.v;
    docs[w.id] = d;
  }
  return docs;
}

// Every main document not in `docs` counts as read and missing.
CloudDocs withMissing(CloudDocs docs) {
  for (const std::string& key : syncedKeys()) docs.try_emplace(documentId(key), std::nullopt);
  return docs;
}

std::string outcomes(const StartPlan& plan) {
  std::string out;
  for (const KeyStart& k : plan.keys)
    if (k.outcome != StartOutcome::Absent) out += k.key + ":" + outcomeName(k.outcome) + " ";
  return out;
}

TEST(StartPlan, AsksForMainDocumentsThenChunks) {
  const Text big = units(70000, u'y') + u"📂";
  const CloudDocs cloud = docsOf(planPush({{{"gcbp_macros", big}}, {}, {}}, 500));
  CloudState empty;
  // Nothing read yet: every main document, in synced order.
  StartPlan plan = planStart(empty, {});
  std::vector<std::string> mains;
  for (const std::string& key : syncedKeys()) mains.push_back(documentId(key));
  EXPECT_EQ(plan.need, mains);
  EXPECT_TRUE(plan.keys.empty());
  // The main documents read: the chunks of the key to restore.
  CloudDocs read = withMissing({{"k_gcbp_macros", cloud.at("k_gcbp_macros")}});
  plan = planStart(empty, read);
  EXPECT_EQ(plan.need, (std::vector<std::string>{"k_gcbp_macros_0", "k_gcbp_macros_1"}));
  // With the chunks: restored whole.
  read.insert(cloud.begin(), cloud.end());
  plan = planStart(empty, read);
  EXPECT_TRUE(plan.need.empty());
  EXPECT_EQ(outcomes(plan), "gcbp_macros:restored ");
  EXPECT_EQ(plan.keys[1].value, big);
  EXPECT_EQ(plan.sync, (SyncTimes{{"gcbp_macros", 500}}));
  EXPECT_EQ(plan.pushed, (PushedHashes{{"gcbp_macros", textHash(big)}}));
}

struct StartCase {
  const char* name;
  CloudState state;
  std::function<void(CloudDocs&)> change;  // what happened to the cloud copy
  const char* outcome;                     // of gcbp_macros
  bool restored = false;                   // the cloud's value is the one to store
  std::optional<double> sync;              // gcbp_macros's time after the start
};

TEST(StartPlan, EveryDecision) {
  // The cloud holds a chunked macros value written at t = 500.
  const Text cloudValue = units(59999, u'c') + u"📂" + units(100, u'c');
  const PushPlan pushed = planPush({{{"gcbp_macros", cloudValue}}, {}, {}}, 500);
  const Text mine = u"[]";
  const std::string h = textHash(cloudValue);
  const StartCase cases[] = {
      {"missing document",
       {{{"gcbp_macros", mine}}, {}, {}},
       [](CloudDocs& d) { d["k_gcbp_macros"] = std::nullopt; },
       "absent",
       false,
       std::nullopt},
      {"document without t",
       {},
       [](CloudDocs& d) { d["k_gcbp_macros"]->t.reset(); },
       "absent",
       false,
       std::nullopt},
      {"in step",
       {{{"gcbp_macros", cloudValue}}, {{"gcbp_macros", 100}}, {}},
       nullptr,
       "matched",
       false,
       500},
      {"local newer: sync time equal",
       {{{"gcbp_macros", mine}}, {{"gcbp_macros", 500}}, {}},
       nullptr,
       "kept",
       false,
       500},
      {"local newer: sync time later",
       {{{"gcbp_macros", mine}}, {{"gcbp_macros", 900}}, {}},
       nullptr,
       "kept",
       false,
       900},
      {"sync time older",
       {{{"gcbp_macros", mine}}, {{"gcbp_macros", 499}}, {}},
       nullptr,
       "restored",
       true,
       500},
      {"sync time missing", {{{"gcbp_macros", mine}}, {}, {}}, nullptr, "restored", true, 500},
      {"nothing stored", {{}, {{"gcbp_macros", 900}}, {}}, nullptr, "restored", true, 500},
      {"chunk with a stale h",
       {},
       [](CloudDocs& d) { d["k_gcbp_macros_1"]->h = "1h5yxyg.101"; },
       "skipped",
       false,
       std::nullopt},
      {"tampered v",
       {},
       [](CloudDocs& d) { d["k_gcbp_macros_0"]->v->at(7) = u'd'; },
       "skipped",
       false,
       std::nullopt},
      {"missing chunk",
       {},
       [](CloudDocs& d) { d["k_gcbp_macros_1"] = std::nullopt; },
       "skipped",
       false,
       std::nullopt},
      {"chunk without v",
       {},
       [](CloudDocs& d) { d["k_gcbp_macros_1"]->v.reset(); },
       "skipped",
       false,
       std::nullopt},
      {"a count that cannot hold the length",
       {},
       [](CloudDocs& d) { d["k_gcbp_macros"]->n = 40; },
       "skipped",
       false,
       std::nullopt},
      {"main document without h",
       {},
       [](CloudDocs& d) { d["k_gcbp_macros"]->h.reset(); },
       "skipped",
       false,
       std::nullopt},
      {"main v used when n is 1 but it does not hash",
       {},
       [](CloudDocs& d) { d["k_gcbp_macros"]->n = 1; },
       "skipped",
       false,
       std::nullopt},
  };
  for (const StartCase& c : cases) {
    CloudDocs docs = withMissing(docsOf(pushed));
    if (c.change) c.change(docs);
    const StartPlan plan = planStart(c.state, docs);
    ASSERT_TRUE(plan.need.empty()) << c.name;
    EXPECT_EQ(outcomes(plan),
              std::string(c.outcome) == "absent" ? "" : "gcbp_macros:" + std::string(c.outcome) + " ")
        << c.name;
    ASSERT_EQ(plan.keys.size(), syncedKeys().size()) << c.name;
    EXPECT_EQ(plan.keys[1].value, c.restored ? cloudValue : Text()) << c.name;
    const auto sync = plan.sync.find("gcbp_macros");
    EXPECT_EQ(sync == plan.sync.end() ? std::nullopt : std::optional<double>(sync->second), c.sync) << c.name;
    const bool remembered = plan.pushed.count("gcbp_macros") != 0;
    EXPECT_EQ(remembered, c.restored || std::string(c.outcome) == "matched") << c.name;
    if (remembered) {
      EXPECT_EQ(plan.pushed.at("gcbp_macros"), h) << c.name;
    }
  }
}

TEST(StartPlan, EmptyValueAndOtherKeysIgnored) {
  // An empty value is written with n 0 and restores as an empty text.
  const PushPlan pushed = planPush({{{"gcbp_tplhide", u""}, {"gcbp_pd", u"{}"}}, {}, {}}, 7);
  ASSERT_EQ(pushed.writes.size(), 1u);
  const StartPlan plan =
      planStart({{{"gcbp_pd", u"{}"}}, {{"gcbp_pd", 1}}, {{"gcbp_pd", "x"}}}, withMissing(docsOf(pushed)));
  EXPECT_EQ(outcomes(plan), "gcbp_tplhide:restored ");
  EXPECT_EQ(plan.keys[5].key, "gcbp_tplhide");
  EXPECT_EQ(plan.keys[5].value, u"");
  EXPECT_EQ(plan.sync, (SyncTimes{{"gcbp_tplhide", 7}}));
  EXPECT_EQ(plan.pushed.count("gcbp_pd"), 0u);
}

}  // namespace
}  // namespace tvx::workspace
