// SPDX-License-Identifier: MIT
// Reading a panel script: tokens, numbers and names resolved against the panel, line by line.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "host/core/error.h"
#include "host/core/nearest.h"
#include "host/core/regular_file.h"
#include "host/core/script.h"

namespace panel {

namespace {

// Turns script text into typed commands, checking each line against a live panel as it goes.
// Script::Load reads the file, Script::Parse cuts it into lines, Tokenize cuts a line into tokens,
// and Parser::Line picks a method by the first token. One Parser serves the whole script: load
// lines fill its gauge table and rate lines change its rate, and later lines are checked against
// both, so lines must be parsed in order. Parsing a load line already opens the module on the
// panel. Errors are thrown as Error, and Parse puts the file name and line number in front.
constexpr int64_t kMostPasses = Script::kMostPasses;

// The quoted flag outlives the quotes themselves: Word, Number and Integer refuse a quoted token,
// and Expect uses the flag to tell the text "hidden" from the bare word hidden.
struct Token {
  std::string text;
  bool quoted = false;
};

// Scans left to right, one token per round; a blank or comment-only line gives an empty list,
// which Parse skips. In `click adi #3 # note` the first '#' has a digit after it and tokens before
// it, so "#3" becomes a token; the second is followed by a blank and ends the line. A line that
// starts with "#3" is a comment, since no token precedes it.
std::vector<Token> Tokenize(std::string_view line) {
  std::vector<Token> tokens;
  size_t at = 0;
  while (at < line.size()) {
    const char c = line[at];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++at;
    } else if (c == '#' && (at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t')) {
      // A comment starts with '#' after a blank; "#3" inside a token is a tree number.
      if (at + 1 < line.size() && line[at + 1] != ' ' && line[at + 1] != '\t' && !tokens.empty() &&
          std::isdigit(static_cast<unsigned char>(line[at + 1]))) {
        size_t end = line.find_first_of(" \t\r", at);
        if (end == std::string_view::npos) end = line.size();
        tokens.push_back({std::string(line.substr(at, end - at)), false});
        at = end;
      } else {
        break;
      }
    } else if (c == '"') {
      Token token{"", true};
      ++at;
      bool closed = false;
      while (at < line.size()) {
        if (line[at] == '\\' && at + 1 < line.size() &&
            (line[at + 1] == '"' || line[at + 1] == '\\')) {
          token.text += line[at + 1];
          at += 2;
        } else if (line[at] == '"') {
          ++at;
          closed = true;
          break;
        } else {
          token.text += line[at++];
        }
      }
      if (!closed) throw Error("a quoted text has no closing \"");
      // Pushed even when the text is empty, so that "" counts as an argument and can be the text
      // an expect line asks for.
      tokens.push_back(std::move(token));
    } else {
      // A bare word also ends at a quote, so ab"cd" gives the word ab and the quoted text cd. A
      // '#' does not end it, which keeps a#3 in one piece.
      size_t end = line.find_first_of(" \t\r\"", at);
      if (end == std::string_view::npos) end = line.size();
      tokens.push_back({std::string(line.substr(at, end - at)), false});
      at = end;
    }
  }
  return tokens;
}

// " (the nearest known: 61, 63; panelhost vars lists them all)" for an unknown variable id.
std::string NearestVariables(uint32_t id) {
  std::vector<uint32_t> ids;
  for (const VariableInfo& info : KnownVariables()) ids.push_back(info.id);
  std::string text;
  for (uint32_t neighbour : NeighbourIds(id, ids))
    text += (text.empty() ? "" : ", ") + std::to_string(neighbour);
  return " (the nearest known: " + text + "; panelhost vars lists them all)";
}

// Six significant digits without padding: 0.5 shows as 0.5, where std::to_string would give
// 0.500000, and 1000000 shows as 1e+06.
std::string Show(double value) {
  std::ostringstream text;
  text.precision(6);
  text << value;
  return text.str();
}

bool IsHex(std::string_view text) { return text.starts_with("0x") || text.starts_with("0X"); }

// Gives 31 for "0x1F", and nothing for a bare "0x", for stray characters after the digits or for a
// value beyond 64 bits. No sign is accepted.
std::optional<uint64_t> ParseHex(std::string_view text) {
  if (!IsHex(text) || text.size() == 2) return std::nullopt;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Hex is tried first, because the decimal reading of "0x10" would stop at the x. The whole token
// must be used up, so "12ft" is refused. from_chars ignores the locale but does read inf and nan,
// so a caller that needs a finite value or a range has to check for it.
double Number(const Token& token, std::string_view what) {
  const std::string_view text = token.text;
  if (!token.quoted) {
    if (auto hex = ParseHex(text)) return static_cast<double>(*hex);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!text.empty() && error == std::errc() && end == text.data() + text.size()) return value;
  }
  throw Error(std::string(what) + " must be a number, not \"" + Excerpt(token.text) + "\"");
}

// Both bounds are inclusive. A fraction is refused rather than rounded: "1.5" reads as 1 and stops
// at the dot, short of the token's end.
int64_t Integer(const Token& token, std::string_view what, int64_t lowest, int64_t highest) {
  const std::string_view text = token.text;
  std::optional<int64_t> value;
  if (!token.quoted) {
    if (auto hex = ParseHex(text)) {
      // A hex value above INT64_MAX would turn negative in the cast, so it leaves value empty and
      // is reported as no whole number.
      if (*hex <= static_cast<uint64_t>(INT64_MAX)) value = static_cast<int64_t>(*hex);
    } else {
      int64_t decimal = 0;
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), decimal);
      if (!text.empty() && error == std::errc() && end == text.data() + text.size())
        value = decimal;
    }
  }
  if (!value)
    throw Error(std::string(what) + " must be a whole number, not \"" + Excerpt(token.text) + "\"");
  if (*value < lowest || *value > highest)
    throw Error(std::string(what) + " " + Excerpt(token.text) + " is outside " +
                std::to_string(lowest) + ".." + std::to_string(highest));
  return *value;
}

class Parser final : public ScriptReading {
 public:
  Parser(Panel& panel, const ScriptExtensions& extensions, std::filesystem::path folder,
         std::filesystem::path outputs, std::vector<std::filesystem::path>& written)
      : panel_(panel),
        extensions_(extensions),
        folder_(std::move(folder)),
        outputs_(outputs.empty() ? folder_ : std::move(outputs)),
        written_(written),
        rate_(panel.PassesPerSecond()) {}

  std::filesystem::path Input(const std::string& path) const override { return FromScript(path); }
  std::filesystem::path Output(const std::string& path) override {
    std::filesystem::path file = Beside(outputs_, path);
    if (std::find(written_.begin(), written_.end(), file) == written_.end())
      written_.push_back(file);
    return file;
  }
  void AddGauge(ModuleLibrary& library) override {
    gauges_[std::string(library.GaugeName())] = &library;
  }

  command::Any Line(const std::vector<Token>& tokens) {
    tokens_ = &tokens;
    const std::string& verb = Word(0, "a command");
    for (const ScriptExtensions::Verb& added : extensions_.verbs)
      if (added.claims && added.name == verb) {
        std::vector<std::string> arguments;
        for (size_t i = 1; i < Count(); ++i) arguments.push_back(At(i, "").text);
        if (added.claims(arguments)) return Added(added, arguments);
      }
    if (verb == "load") return Load();
    if (verb == "set") return Set();
    if (verb == "block") return Block();
    if (verb == "click") return Click();
    if (verb == "drag") return Drag();
    if (verb == "pass") return PassLine();
    if (verb == "wait") return Wait();
    if (verb == "ramp") return Ramp();
    if (verb == "rate") return Rate();
    if (verb == "png") return PngLine();
    if (verb == "expect") return Expect();
    std::string verbs = "load, set, block, click, drag, pass, wait, ramp, rate, png, expect";
    std::vector<std::string> known = {"load", "set",  "block", "click", "drag",  "pass",
                                      "wait", "ramp", "rate",  "png",   "expect"};
    for (const ScriptExtensions::Verb& added : extensions_.verbs) {
      if (added.claims) continue;
      if (added.name == verb) {
        std::vector<std::string> arguments;
        for (size_t i = 1; i < Count(); ++i) arguments.push_back(At(i, "").text);
        return Added(added, arguments);
      }
      verbs += ", " + added.name;
      known.push_back(added.name);
    }
    throw Error("unknown command \"" + Excerpt(verb) + "\"" + DidYouMean(verb, known) + " (" +
                verbs + ")");
  }

 private:
  command::Extension Added(const ScriptExtensions::Verb& verb,
                           std::span<const std::string> arguments) {
    return verb.read ? verb.read(arguments, *this) : verb.parse(arguments);
  }

  // Counts the verb too: `pass 5` has a count of 2, and its argument is token 1.
  size_t Count() const { return tokens_->size(); }
  // Throws "missing ..." when the line is too short; callers pass an empty description where the
  // token is already known to exist.
  const Token& At(size_t i, std::string_view what) const {
    if (i >= Count()) throw Error(std::string("missing ") + std::string(what));
    return (*tokens_)[i];
  }
  const std::string& Word(size_t i, std::string_view what) const {
    const Token& token = At(i, what);
    if (token.quoted) throw Error(std::string(what) + " cannot be a quoted text");
    return token.text;
  }
  // The bounds leave out the verb. The subtraction cannot wrap below zero, because Line has read
  // token 0 before any verb method runs.
  void Arguments(size_t lowest, size_t highest, std::string_view usage) const {
    if (Count() - 1 < lowest || Count() - 1 > highest) throw Error("usage: " + std::string(usage));
  }

  // Knows only the gauges that earlier load lines put into the table, so a gauge used before its
  // load line is an error even if the panel already has it open.
  ModuleLibrary* Gauge(size_t i) {
    const std::string& name = Word(i, "a gauge name");
    auto found = gauges_.find(name);
    if (found == gauges_.end()) {
      std::vector<std::string> loaded;
      for (const auto& [known, library] : gauges_) loaded.push_back(known);
      throw Error("unknown gauge \"" + Excerpt(name) + "\": no earlier line loads it" +
                  DidYouMean(name, loaded));
    }
    return found->second;
  }

  // Returns only ids that FindVariable knows; Set relies on this when it dereferences the lookup
  // without a check.
  uint32_t Variable(size_t i) {
    const auto id =
        static_cast<uint32_t>(Integer(At(i, "a variable id"), "a variable id", 0, UINT32_MAX));
    if (!FindVariable(id))
      throw Error("unknown variable " + Excerpt(At(i, "").text) + NearestVariables(id));
    return id;
  }

  // Takes a word's name or a byte offset: fdHeadingSelect, 24 and 0x18 all give 24. If name is not
  // null it receives the word as the script wrote it.
  size_t BlockOffset(size_t i, std::string* name) {
    if (!panel_.Block()) throw Error("no shared block");
    const std::string& word = Word(i, "a shared block word");
    if (auto offset = BlockWordOffset(word)) {
      if (name) *name = word;
      return *offset;
    }
    if (!word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])))) {
      // The highest offset is 32, the last whole word of the 36-byte block. 30 is in range but
      // refused below, since 30 % 4 is 2.
      const auto offset =
          static_cast<size_t>(Integer(At(i, ""), "a shared block offset", 0, kSharedBlockSize - 4));
      if (offset % 4 != 0)
        throw Error("shared block offset " + Excerpt(word) + " is not a multiple of 4");
      if (name) *name = word;
      return offset;
    }
    std::string names;
    std::vector<std::string> known;
    for (const BlockWord& row : BlockWords()) {
      names += (names.empty() ? "" : ", ") + std::string(row.name);
      known.emplace_back(row.name);
    }
    throw Error("unknown shared block word \"" + Excerpt(word) + "\"" + DidYouMean(word, known) +
                " (" + names + ", or a byte offset)");
  }

  // Reads tokens i and i + 1. Braced initialisers run left to right, so a missing x is reported
  // before a missing y.
  GaugePoint Point(size_t i) {
    return {static_cast<int32_t>(Integer(At(i, "x"), "x", INT32_MIN, INT32_MAX)),
            static_cast<int32_t>(Integer(At(i + 1, "y"), "y", INT32_MIN, INT32_MAX))};
  }

  double Seconds(size_t i) {
    const double seconds = Number(At(i, "seconds"), "seconds");
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // along with negative values; isfinite then catches infinity.
    if (!(seconds >= 0) || !std::isfinite(seconds))
      throw Error("seconds must be 0 or more, not " + Excerpt(At(i, "").text));
    return seconds;
  }

  // The seconds of a wait or ramp, refused when they are more passes at the rate in force than
  // one line may run.
  double Passable(double seconds) const {
    // At a rate of 20, 30 seconds count as 600 passes. The rate is that of the latest rate line
    // above, not of any line below.
    if (!(seconds * rate_ <= kMostPasses))
      throw Error(Show(seconds) + " seconds are " + Show(seconds * rate_) + " passes at " +
                  Show(rate_) + " a second, more than the " + std::to_string(kMostPasses) +
                  " one line may run");
    return seconds;
  }

  command::Any Load() {
    Arguments(1, 1, "load GAUGE-NAME-OR-PATH");
    const std::string& module = Word(1, "a module");
    // A gauge name is searched for; a path is the script's own, beside it.
    const bool isPath = module.find('/') != std::string::npos || module.ends_with(".gau");
    // Opened while parsing, because later lines resolve their mouse areas and elements in the
    // library.
    ModuleLibrary& library = panel_.Open(isPath ? FromScript(module).string() : module);
    // The key is the name the gauge gives itself, not the word in the script, so a gauge loaded by
    // path is still addressed by its name. Loading the same name again replaces the entry.
    gauges_[std::string(library.GaugeName())] = &library;
    return command::Load{&library};
  }

  command::Any Set() {
    Arguments(2, 2, "set VARIABLE VALUE");
    const uint32_t id = Variable(1);
    if (extensions_.checkSet) extensions_.checkSet(id);
    const double value = Number(At(2, "a value"), "a value");
    if (FindVariable(id)->type == VariableType::Flags) {
      // The token is read a second time as a whole number, which refuses the fractions Number lets
      // through. The range admits both signed and unsigned spellings of 32 bits, and a double
      // holds each of them exactly.
      const int64_t word = Integer(At(2, ""), "a flag word", INT32_MIN, UINT32_MAX);
      return command::Set{id, static_cast<double>(word)};
    }
    return command::Set{id, value};
  }

  command::Any Block() {
    Arguments(2, 2, "block WORD-OR-OFFSET VALUE");
    const size_t offset = BlockOffset(1, nullptr);
    // The cast keeps the bit pattern of a negative value: -1 is written as 0xFFFFFFFF.
    return command::Block{offset, static_cast<uint32_t>(Integer(At(2, "a value"), "a block value",
                                                                INT32_MIN, UINT32_MAX))};
  }

  command::Any Click() {
    Arguments(2, 3, "click GAUGE AREA  or  click GAUGE X Y");
    ModuleLibrary* gauge = Gauge(1);
    // Three tokens mean a named area, four mean coordinates. The command carries either the area
    // or, with a null area, the point.
    if (Count() == 3) {
      MouseArea& area = gauge->ResolveArea(Word(2, "an area name"));
      if (!(area.eventMask & LeftClick))
        throw Error("mouse area " + Excerpt(Word(2, "")) + " takes no left click");
      return command::Click{gauge, &area, {}};
    }
    return command::Click{gauge, nullptr, Point(2)};
  }

  command::Any Drag() {
    // The verb, the gauge and whole pairs make an even count: `drag adi 1 2 3 4` has six tokens
    // and gives two points. At least one point is required.
    if (Count() < 4 || Count() % 2 != 0) throw Error("usage: drag GAUGE X Y [X Y]...");
    command::Drag drag{Gauge(1), {}};
    for (size_t i = 2; i < Count(); i += 2) drag.points.push_back(Point(i));
    return drag;
  }

  command::Any PassLine() {
    Arguments(0, 1, "pass [COUNT]");
    // Without a count the line means one pass; a count of 0 is accepted.
    return command::Pass{Count() == 2 ? Integer(At(1, ""), "a pass count", 0, kMostPasses) : 1};
  }

  command::Any Wait() {
    Arguments(1, 1, "wait SECONDS");
    return command::Wait{Passable(Seconds(1))};
  }

  command::Any Ramp() {
    Arguments(4, 4, "ramp VARIABLE FROM TO SECONDS");
    const uint32_t id = Variable(1);
    if (extensions_.checkSet) extensions_.checkSet(id);
    return command::Ramp{id, Number(At(2, "from"), "from"), Number(At(3, "to"), "to"),
                         Passable(Seconds(4))};
  }

  command::Any Rate() {
    Arguments(1, 1, "rate PASSES-PER-SECOND");
    const double rate = Number(At(1, "a rate"), "a rate");
    // The negated form refuses NaN as well as rates outside the range.
    if (!(rate > 0) || !(rate <= kMostPasses))
      throw Error("a rate must be above 0 and at most " + std::to_string(kMostPasses) +
                  " passes a second, not " + Excerpt(At(1, "").text));
    // Changes only the parser's own copy, so that the wait and ramp lines that follow are measured
    // at the new rate: after `rate 2`, `wait 60` counts as 120 passes.
    rate_ = rate;
    return command::Rate{rate};
  }

  command::Any PngLine() {
    Arguments(1, 2, "png [GAUGE] FILE");
    if (Count() == 3) return command::Png{Gauge(1), Output(At(2, "a file").text)};
    if (gauges_.empty()) throw Error("png before any load: there is nothing to draw");
    return command::Png{nullptr, Output(At(1, "a file").text)};
  }

  // The words event, var and block are tested before gauge names, so a gauge with one of these
  // names cannot be addressed here.
  command::Any Expect() {
    const std::string& subject = Word(1, "what to expect");
    if (subject == "event") {
      Arguments(3, 3, "expect event ID VALUE");
      return command::ExpectEvent{
          static_cast<uint32_t>(Integer(At(2, "an event id"), "an event id", 0, UINT32_MAX)),
          static_cast<int32_t>(Integer(At(3, "a value"), "an event value", INT32_MIN, INT32_MAX))};
    }
    if (subject == "var") {
      Arguments(3, 4, "expect var ID VALUE [TOLERANCE]");
      const uint32_t id = Variable(2);
      return command::ExpectVariable{id, Number(At(3, "a value"), "a value"), Tolerance(4)};
    }
    if (subject == "block") {
      Arguments(3, 3, "expect block WORD-OR-OFFSET VALUE");
      std::string name;
      const size_t offset = BlockOffset(2, &name);
      return command::ExpectBlock{
          offset, name,
          static_cast<uint32_t>(Integer(At(3, "a value"), "a block value", INT32_MIN, UINT32_MAX))};
    }
    ModuleLibrary* gauge = Gauge(1);
    // Tested before the element lookup, so a bare pixel is never taken for an element's name. The
    // point uses tokens 3 and 4, the colour token 5.
    if (Count() > 2 && !At(2, "").quoted && At(2, "").text == "pixel") {
      Arguments(5, 5, "expect GAUGE pixel X Y 0xRRGGBB");
      return command::ExpectPixel{
          gauge, Point(3),
          static_cast<uint32_t>(Integer(At(5, "a colour"), "a colour", 0, 0xFFFFFF))};
    }
    // The commands below keep this entry's address, so the gauge's tree must live as long as the
    // parsed script.
    const TreeEntry& element = gauge->Tree().Resolve(Word(2, "an element"));
    const Token& what = At(3,
                           "what to expect of the element (\"text\", hidden, shown, x, y, "
                           "rotation, angle or state)");
    using What = command::ExpectElement::What;
    const int32_t kind = element.element->kind;
    auto mustBe = [&](bool fits, std::string_view kinds) {
      if (!fits)
        throw Error("element " + element.name + " is a " + std::string(KindName(kind)) +
                    ", and only a " + std::string(kinds) + " has " + Excerpt(what.text));
    };
    // Must come before the word tests: "hidden" in quotes is a text to compare with, while bare
    // hidden asks about visibility, which is allowed for every kind of element.
    if (what.quoted) {
      Arguments(3, 3, "expect GAUGE ELEMENT \"TEXT\"");
      mustBe(kind == Text, "text");
      return command::ExpectElement{gauge, &element, What::Text, what.text, 0, 0};
    }
    if (what.text == "hidden" || what.text == "shown") {
      Arguments(3, 3, "expect GAUGE ELEMENT hidden|shown");
      return command::ExpectElement{
          gauge, &element, what.text == "hidden" ? What::Hidden : What::Shown, "", 0, 0};
    }
    // Ties each word to the value it checks and to the element kinds that have it. A new word also
    // belongs in the suggestion list and the message below.
    static const std::map<std::string, std::pair<What, std::vector<int32_t>>> numeric = {
        {"x", {What::X, {Slider, Sprite}}},       {"y", {What::Y, {Slider, Sprite}}},
        {"rotation", {What::Rotation, {Sprite}}}, {"angle", {What::Angle, {Needle}}},
        {"state", {What::State, {Icon}}},
    };
    auto found = numeric.find(what.text);
    if (found == numeric.end()) {
      static const std::vector<std::string> words = {"hidden",   "shown", "x",    "y",
                                                     "rotation", "angle", "state"};
      throw Error("cannot expect \"" + Excerpt(what.text) + "\" of an element" +
                  DidYouMean(what.text, words) +
                  " (a \"text\", hidden, shown, x, y, rotation, angle or state)");
    }
    const auto& kinds = found->second.second;
    // The message assumes that two kinds always mean slider and sprite, as they do for x and y;
    // another pair in the table needs its own wording.
    mustBe(std::find(kinds.begin(), kinds.end(), kind) != kinds.end(),
           kinds.size() == 2 ? "slider or sprite" : KindName(kinds.front()));
    Arguments(4, 5, "expect GAUGE ELEMENT " + Excerpt(what.text) + " VALUE [TOLERANCE]");
    return command::ExpectElement{
        gauge,       &element, found->second.first, "", Number(At(4, "a value"), "a value"),
        Tolerance(5)};
  }

  double Tolerance(size_t i) {
    // The tolerance is optional, and callers have already checked the argument count, so a missing
    // token just means the default.
    if (i >= Count()) return 1e-6;
    const double tolerance = Number(At(i, ""), "a tolerance");
    if (!(tolerance >= 0)) throw Error("a tolerance must be 0 or more");
    return tolerance;
  }

  // A relative path written in a script names a file beside the script, wherever it was run from.
  std::filesystem::path FromScript(const std::string& path) const { return Beside(folder_, path); }
  static std::filesystem::path Beside(const std::filesystem::path& folder,
                                      const std::string& path) {
    const std::filesystem::path written(path);
    return written.is_absolute() || folder.empty() ? written
                                                   : (folder / written).lexically_normal();
  }

  Panel& panel_;
  const ScriptExtensions& extensions_;
  const std::filesystem::path folder_;
  const std::filesystem::path outputs_;
  std::vector<std::filesystem::path>& written_;
  // Borrowed from the caller of Line and replaced at each call, so it is valid only while that
  // line is being parsed.
  const std::vector<Token>* tokens_ = nullptr;
  // Does not own the libraries; they are the ones the panel returned from Open.
  std::map<std::string, ModuleLibrary*, std::less<>> gauges_;
  double rate_;  // passes a second once the lines so far have run
};

}  // namespace

Script Script::Parse(std::string_view text, const std::string& fileName, Panel& panel,
                     const ScriptExtensions& extensions, const std::filesystem::path& folder,
                     const std::filesystem::path& outputs) {
  Script script;
  script.fileName_ = fileName;
  Parser parser(panel, extensions, folder, outputs, script.outputs_);
  // Editors on some systems start a UTF-8 file with a byte-order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int number = 0;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    ++number;
    try {
      std::vector<Token> tokens = Tokenize(line);
      if (tokens.empty()) continue;
      script.lines_.push_back({number, line, parser.Line(tokens)});
    } catch (const Error& error) {
      // Messages of the module's name lookups quote the whole name; a line is quoted as a
      // bounded excerpt whatever reported it.
      throw Error(fileName + ":" + std::to_string(number) + ": " + Excerpt(error.what(), 1024));
    }
  }
  return script;
}

Script Script::Load(const std::filesystem::path& file, Panel& panel,
                    const ScriptExtensions& extensions, const std::filesystem::path& outputs) {
  // A script has a script's size: a sparse or runaway file is refused before it is read.
  std::error_code error;
  if (const std::uintmax_t size = std::filesystem::file_size(file, error);
      !error && size > kMostScriptBytes)
    throw Error(file.string() + ": cannot read the script: " + std::to_string(size) +
                " bytes, more than the " + std::to_string(kMostScriptBytes) + " a script may have");
  const std::string text = ReadRegularFile(file, "script");
  std::error_code unplaced;
  const std::filesystem::path absolute = std::filesystem::absolute(file, unplaced);
  return Parse(text, file.string(), panel, extensions,
               unplaced ? file.parent_path() : absolute.parent_path(), outputs);
}

}  // namespace panel
