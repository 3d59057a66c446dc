/*
 * Declares plain value records (3-D points, moves, problems, parsed words and blocks, numbered
 * variables) and the signatures that read a line into a block and locate N-numbered and
 * program-number lines; nothing here behaves beyond in-class defaults.
 */
#pragma once
// TEMPORARY stand-ins until the block reader and the records land from their branch; removed at merge.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/numfmt.h"

namespace tvx {

struct Point3 {
  double x = 0, y = 0, z = 0;
};

// In-class defaults make a fresh Move start on side 1 with fln -1 and abs true, with every other
// number zero and every string and point list empty.
struct Move {
  int side = 1;
  int fln = -1;
  int rest = 0;
  double rz = 0;
  std::string cool;
  std::string tail;
  int tn = 0;
  int ln = 0;
  std::string type;
  int mode = 0;
  std::vector<Point3> pts;
  double len = 0;
  Point3 tgt;
  std::string tool;
  double feed = 0;
  double speed = 0;
  bool css = false;
  std::string spin;
  std::string gear;
  double smax = 0;
  bool fpr = false;
  double xt = 0;
  bool abs = true;
  int crash = 0;
};

struct Problem {
  int ln = 0;
  std::string msg;
  int w = 0;
  bool hasPt = false;
  Point3 pt;
  std::string tc;
  int tn = 0;
};

struct Word {
  char letter = 0;
  double value = 0;
  double raw = 0;
  bool point = false;
};

struct Block {
  std::vector<Word> words;
  std::vector<std::string> decimals;
};

using Variables = std::map<int, double>;

enum class ReadStatus { Skipped, Malformed, Block };

struct ReadResult {
  ReadStatus status = ReadStatus::Skipped;
  std::string code;
  Block block;
};

ReadResult readBlock(std::string_view line, Variables& vars, Unit unit, bool blockDelete);
int findNLine(const std::vector<std::string_view>& lines, long number, int start);
std::map<int, int> programNumberLines(const std::vector<std::string_view>& lines);

}  // namespace tvx
