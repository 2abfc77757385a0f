/*
 * Turns --vary axes or a CSV table into the numbered runs of a design, each with a seed and a
 * shared point, and writes runs back as CSV or as one line of text. A point starts as a copy of
 * defaultSettings and is changed in place, so a setting sits at its parameter's position in
 * kModelParameters; the writers and runFromText depend on that order. Axes go through eachAxesRun,
 * tables through DesignCsvLines::read and addPoint. Both number the runs from 0 and derive seeds
 * from that number, unless the table brings its own. Problems come back as text in `error`.
 */
#include "experiment/Design.h"

#include "platform/Errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "model/ModelParameters.h"
#include "platform/Generator.h"

namespace experiment {
namespace {

std::string quoted(std::string_view word) { return platform::quotedInput(word); }

// parseSetting's message without its "--set `WORD': " opening.
std::string settingProblem(const std::string& word, const std::string& error) {
  // The opening is rebuilt from the same word and cut only on an exact match, so it has to follow
  // parseSetting's wording; a message that begins otherwise comes back whole.
  const std::string opening = "--set " + quoted(word) + ": ";
  return error.compare(0, opening.size(), opening) == 0 ? error.substr(opening.size()) : error;
}

// The parts are views into `text`, which must outlive them. There is at least one part, and
// neighbouring separators give empty ones: "a,,b" gives "a", "" and "b", and an empty text gives
// one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t from = 0;
  while (true) {
    const size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

// A carriage return is dropped at the end only, which lets lines ending in CR LF be read like
// those ending in LF.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The fields of one CSV line, split at commas outside double quotes. A
// field enclosed in double quotes (as R's write.csv and spreadsheets write
// them) is its text inside, with "" read as one quote; blanks around the
// quotes are dropped. False for a quote left open or text after a closing one.
bool csvFields(std::string_view line, std::vector<std::string>& fields) {
  fields.clear();
  size_t at = 0;
  while (true) {
    const size_t comma = line.find(',', at);
    std::string_view field = trimmed(line.substr(at, comma == std::string_view::npos ? comma : comma - at));
    // For a quoted field the comma found above may lie inside the quotes, so `field` is good only
    // for looking at its first character; the scan below finds the real end.
    if (field.empty() || field.front() != '"') {
      if (field.find('"') != std::string_view::npos) return false;
      fields.emplace_back(field);
      if (comma == std::string_view::npos) return true;
      at = comma + 1;
      continue;
    }
    // A quoted field may hold commas: scan from its opening quote.
    size_t i = line.find('"', at) + 1;
    std::string text;
    while (true) {
      if (i >= line.size()) return false;
      if (line[i] == '"') {
        // A doubled quote is looked for before a closing one; the other order would end the field
        // at the first half of the pair.
        if (i + 1 < line.size() && line[i + 1] == '"') {
          text += '"';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      text += line[i++];
    }
    // The search for the separating comma resumes after the closing quote, so commas inside the
    // quotes do not count. Only blanks may stand between the two.
    const size_t next = line.find(',', i);
    if (!trimmed(line.substr(i, next == std::string_view::npos ? next : next - i)).empty()) return false;
    fields.push_back(std::string(trimmed(text)));
    if (next == std::string_view::npos) return true;
    at = next + 1;
  }
}

// Gives the position in kModelParameters, which is also the position in a point's settings. An
// unknown name gives the largest size_t, so a caller that indexes with the result must have
// checked the name first.
size_t parameterIndex(std::string_view name) {
  size_t i = 0;
  for (const model::ModelParameter& p : model::kModelParameters) {
    if (p.name == name) return i;
    ++i;
  }
  return std::numeric_limits<size_t>::max();
}

// The same parameter with the very same value (-0 is not 0).
bool sameSetting(const headless::Setting& a, const headless::Setting& b) {
  if (a.name != b.name || a.value.index() != b.value.index()) return false;
  if (const double* x = std::get_if<double>(&a.value)) {
    const double y = std::get<double>(b.value);
    // Compared by bytes because == would merge 0 and -0 into one point and would hold a NaN
    // different from itself. The index check above ensures that both values are of the same type.
    return std::memcmp(x, &y, sizeof y) == 0;
  }
  return a.value == b.value;
}

// Appends `replicates` runs of the point `settings` with `labels`. A point
// equal to the one before shares its copy (a plan read back has a row per
// run, the replicates of a point one after another).
void addPoint(Design& design, std::vector<headless::Setting> settings, uint64_t replicates, uint32_t seed,
              const uint32_t* givenSeed, std::vector<std::string> labels = {}) {
  std::shared_ptr<const DesignPoint> point;
  if (!design.runs.empty()) {
    // Only the latest run's point is compared, which keeps the cost per row constant; equal points
    // that are not neighbours get a copy each.
    const DesignPoint& last = *design.runs.back().point;
    const bool same = last.labels == labels && last.settings.size() == settings.size() &&
                      std::equal(settings.begin(), settings.end(), last.settings.begin(), sameSetting);
    if (same) point = design.runs.back().point;
  }
  if (!point) point = std::make_shared<const DesignPoint>(DesignPoint{std::move(settings), std::move(labels)});
  for (uint64_t r = 0; r < replicates; ++r) {
    // The run number is the position in design.runs and goes on from row to row: with 3 replicates
    // and base seed 1, the second row gets runs 3, 4, 5 and the derived seeds 4, 5, 6. A given
    // seed would go to every replicate alike, which is why designFromCsv refuses a seed column
    // with more than one replicate.
    const uint64_t run = design.runs.size();
    design.runs.push_back(RunPlan{run, givenSeed ? *givenSeed : deriveSeed(seed, run), point});
  }
}

// The integer a whole number written with a decimal point stands for, as
// pandas writes counts in a column of floats ("100.0", "-3.", "7.000"):
// "100"; nothing for any other text (an exponent, a fraction).
std::optional<std::string> wholeReal(std::string_view text) {
  const size_t point = text.find('.');
  // Nothing after the point counts as all zeros, so "-3." passes and gives "-3", while "1.5" and
  // "1.0e2" are turned down.
  if (point == std::string_view::npos || text.find_first_not_of('0', point + 1) != std::string_view::npos)
    return std::nullopt;
  const std::string_view integer = text.substr(0, point);
  const std::string_view digits = !integer.empty() && (integer[0] == '-' || integer[0] == '+') ? integer.substr(1) : integer;
  // A sign or a point without digits, as in "-.0", is no number.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return std::string(integer);
}

}  // namespace

// Counts up from `base` by the run number within 1 to 4294967295, so 0 is not a result and runs
// fewer than 4294967295 apart get different seeds. Base 1 gives run 0 seed 1 and run 5 seed 6;
// base 4294967295 gives run 1 seed 1 again. The sum is made in 64 bits, and `run` is reduced
// first, so nothing overflows before the last remainder.
uint32_t deriveSeed(uint32_t base, uint64_t run) {
  constexpr uint64_t kSeeds = 4294967295u;
  return static_cast<uint32_t>(1 + (static_cast<uint64_t>(base) + kSeeds - 1 + run % kSeeds) % kSeeds);
}

// Built once, at the first call, in the order of kModelParameters. That order is what makes
// settings[parameterIndex(name)] the right slot in any copy of this list.
const std::vector<headless::Setting>& defaultSettings() {
  static const std::vector<headless::Setting> defaults = [] {
    std::vector<headless::Setting> out;
    for (const model::ModelParameter& p : model::kModelParameters) out.push_back(headless::Setting{std::string(p.name), p.defaultValue});
    return out;
  }();
  return defaults;
}

// A colon anywhere in the values selects the range form; otherwise the values are a
// comma-separated list kept in the order given, repeats included. The axis becomes the result only
// once every value has been accepted.
Reading<ParameterAxis> parseVary(std::string_view word) {
  Reading<ParameterAxis> out;
  const std::string prefix = "--vary " + quoted(word) + ": ";
  const size_t equals = word.find('=');
  if (equals == std::string_view::npos) {
    out.error = prefix + "expected NAME=V1,V2,... or NAME=FROM:TO:STEP";
    return out;
  }
  const std::string name(word.substr(0, equals));
  const std::string_view values = word.substr(equals + 1);
  const model::ModelParameter* parameter = model::findModelParameter(name);
  // Each value is read as --set reads it, so names and values are refused alike.
  auto read = [&](std::string_view text, headless::Setting& setting) {
    // The item is put together as a --set word, and settingProblem then swaps the --set opening of
    // a refusal for the --vary one, so the message names the word the user typed.
    const std::string item = name + "=" + std::string(text);
    const auto reading = headless::parseSetting(item);
    if (!reading) {
      out.error = prefix + settingProblem(item, reading.error);
      return false;
    }
    setting = *reading.value;
    return true;
  };
  ParameterAxis axis;
  axis.name = name;
  if (values.find(':') == std::string_view::npos) {
    for (std::string_view text : split(values, ',')) {
      headless::Setting setting;
      if (!read(text, setting)) return out;
      axis.values.push_back(setting);
    }
    out.value = std::move(axis);
    return out;
  }
  const auto bounds = split(values, ':');
  if (bounds.size() != 3) {
    out.error = prefix + "a range is FROM:TO:STEP";
    return out;
  }
  headless::Setting from, to, step;
  if (!read(bounds[0], from) || !read(bounds[1], to) || !read(bounds[2], step)) return out;
  // `parameter` is dereferenced only after the three reads have succeeded, so this relies on
  // parseSetting refusing a name that findModelParameter does not find.
  if (parameter->type == model::ParameterType::Int32) {
    const int64_t first = std::get<int32_t>(from.value), last = std::get<int32_t>(to.value),
                  stride = std::get<int32_t>(step.value);
    // Taken in 64 bits, since the distance between two int32 values can exceed the int32 range.
    // FROM equal to TO is allowed with any step but 0 and gives one value.
    const int64_t span = last - first;
    if (stride == 0 || (span != 0 && (span < 0) != (stride < 0))) {
      out.error = prefix + (stride == 0 ? "the step is 0" : "the step leads away from TO");
      return out;
    }
    // The division drops the remainder, so the range stops at the last value that does not pass
    // TO: 1:10:4 has span 9 and 9 / 4 = 2, hence 3 values, 1, 5 and 9. Downward, 10:1:-4 gives 10,
    // 6 and 2.
    const uint64_t count = static_cast<uint64_t>(span / stride) + 1;
    if (count > kMaxRuns) {
      out.error = prefix + "more than " + std::to_string(kMaxRuns) + " values";
      return out;
    }
    for (uint64_t k = 0; k < count; ++k)
      axis.values.push_back(headless::Setting{name, static_cast<int32_t>(first + static_cast<int64_t>(k) * stride)});
  } else {
    const double first = std::get<double>(from.value), last = std::get<double>(to.value),
                 stride = std::get<double>(step.value);
    const double steps = (last - first) / stride;
    // A span too wide for a double makes `steps` infinite: too many values if
    // the step leads toward TO.
    if (stride == 0 || std::isnan(steps) || steps < -1e-9) {
      out.error = prefix + (stride == 0 ? "the step is 0" : "the step leads away from TO");
      return out;
    }
    // Written as a negated "less than" so that an infinite `steps` is refused here, before the
    // conversion to an integer, which is undefined for a value that does not fit.
    if (!(steps + 1e-9 < static_cast<double>(kMaxRuns))) {
      out.error = prefix + "more than " + std::to_string(kMaxRuns) + " values";
      return out;
    }
    // The small tolerance keeps TO in the range when the division falls just short: for 0:0.3:0.1
    // the quotient is about 2.9999999999999996, which floor alone would take to 2, while with the
    // tolerance it gives 3 and so 4 values.
    const uint64_t count = static_cast<uint64_t>(std::floor(steps + 1e-9)) + 1;
    for (uint64_t k = 0; k < count; ++k) {
      // Each value is computed from FROM and not from the one before, so rounding errors do not
      // add up along the range.
      const double value = first + static_cast<double>(k) * stride;
      if (!std::isfinite(value)) {
        out.error = prefix + "a value is out of range";
        return out;
      }
      axis.values.push_back(headless::Setting{name, value});
    }
  }
  out.value = std::move(axis);
  return out;
}

// Hands the runs to `each` one by one in run order and keeps none of them: the returned design has
// `varied` filled in but no runs. Every refusal comes before the first call of `each`, so a caller
// sees all the runs or none. Names in `axes` and `fixed` must be known parameters, because they
// are turned into indexes unchecked. With no axes there is one point, the defaults with `fixed`
// applied.
Reading<Design> eachAxesRun(const std::vector<ParameterAxis>& axes, uint64_t replicates, uint32_t seed,
                            const std::vector<headless::Setting>& fixed,
                            const std::function<void(const RunPlan&)>& each) {
  Reading<Design> out;
  uint64_t points = 1;
  for (const ParameterAxis& axis : axes) {
    for (const ParameterAxis& other : axes)
      if (&other != &axis && other.name == axis.name) {
        out.error = "--vary: " + axis.name + " is varied twice";
        return out;
      }
    points *= axis.values.size();
    // Leaving as soon as the limit is passed keeps the product from growing further with the
    // remaining axes; the test below then reports it.
    if (points == 0 || points > kMaxRuns) break;
  }
  // The limit is divided by `points` instead of multiplying by `replicates`, which could overflow.
  // The test for zero points has to stand before that division.
  if (replicates == 0 || points == 0 || points > kMaxRuns || replicates > kMaxRuns / points) {
    out.error = "the design would have more than " + std::to_string(kMaxRuns) + " runs";
    if (replicates == 0) out.error = "--replicates must be at least 1";
    return out;
  }
  Design design;
  for (const ParameterAxis& axis : axes) design.varied.push_back(axis.name);
  // An empty text means no problem, so the result can go straight into `error` and be tested
  // there.
  out.error = fixedProblem(design.varied, fixed);
  if (!out.error.empty()) return out;
  std::shared_ptr<const DesignPoint> last;
  for (uint64_t p = 0; p < points; ++p) {
    DesignPoint point{defaultSettings(), {}};
    // The last axis changes fastest: p read as a mixed-radix number.
    uint64_t rest = p;
    // With axes of 2 and 3 values, p = 4 takes value 4 % 3 = 1 of the last axis, leaving 4 / 3 =
    // 1, then value 1 % 2 = 1 of the first. Points 0 to 5 thus cover each combination once.
    for (size_t a = axes.size(); a-- > 0;) {
      const auto& values = axes[a].values;
      point.settings[parameterIndex(axes[a].name)] = values[rest % values.size()];
      rest /= values.size();
    }
    for (const headless::Setting& s : fixed) point.settings[parameterIndex(s.name)] = s;
    // Neighbouring points that turn out equal, as when an axis lists a value twice, share one
    // copy; they still get runs of their own.
    last = sharedPoint(last, std::move(point));
    for (uint64_t r = 0; r < replicates; ++r) {
      // Replicates of a point are neighbours: with 2 replicates, point 4 has runs 8 and 9.
      const uint64_t run = p * replicates + r;
      each(RunPlan{run, deriveSeed(seed, run), last});
    }
  }
  out.value = std::move(design);
  return out;
}

// Collects what eachAxesRun hands out. The runs are moved in only on success, since a refused
// design has no value to hold them.
Reading<Design> designFromAxes(const std::vector<ParameterAxis>& axes, uint64_t replicates, uint32_t seed) {
  std::vector<RunPlan> runs;
  auto out = eachAxesRun(axes, replicates, seed, {}, [&runs](const RunPlan& run) { runs.push_back(run); });
  if (out) out.value->runs = std::move(runs);
  return out;
}

DesignCsvLines::DesignCsvLines(std::string_view what, bool labels) : prefix_(std::string(what) + ": "), labels_(labels) {}

// Takes the lines in order, one per call: the first that is not blank is the header, which fills
// `columns_` and `shape_`, and the later ones are rows read against it. False comes with `error`
// set. `point` and `seed` are meaningful only when `kind` is Row, and `seed` stays 0 when the
// table has no seed column.
bool DesignCsvLines::read(std::string_view line, uint64_t lineNumber, Kind& kind, DesignPoint& point, uint32_t& seed,
                          std::string& error) {
  // kSeed is the same number that parameterIndex gives for an unknown name, so the header code
  // also compares the name with "seed" to tell the two apart. In `columns_` there is no such
  // doubt, because unknown names are stored there as kLabel.
  constexpr size_t kSeed = std::numeric_limits<size_t>::max();
  constexpr size_t kLabel = kSeed - 1;
  // A byte-order mark, as some spreadsheets write one, is not part of the header.
  if (lineNumber == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  kind = Kind::Blank;
  if (trimmed(line).empty()) return true;
  const std::string at = prefix_ + "line " + std::to_string(lineNumber) + ": ";
  if (!csvFields(trimmed(line), fields_)) {
    error = at + "a quote is left open or followed by more text in its field";
    return false;
  }
  if (!headerSeen_) {
    headerSeen_ = true;
    kind = Kind::Header;
    for (std::string_view field : fields_) {
      const std::string name(trimmed(field));
      const size_t index = name == "seed" ? kSeed : parameterIndex(name);
      if (name.empty()) {
        // pandas' to_csv and R's write.csv add an unnamed row-index column by default.
        error = at + "a column has no name (a row index? write the file without it: index=False in pandas, "
                     "row.names=FALSE in R)";
        return false;
      }
      if (name != "seed" && index == kSeed && !labels_) {
        error = at + "unknown column " + quoted(name) +
                " (known: seed and the parameters of --set; --labels passes other columns through)";
        return false;
      }
      const bool label = name != "seed" && index == kSeed;
      bool twice = false;
      // Labels all share the index kLabel, so they are checked for repeats by name, and the seed
      // and parameter columns by index.
      for (size_t c = 0; c < columns_.size(); ++c) twice = twice || (!label && columns_[c] == index);
      for (const std::string& other : shape_.labelNames) twice = twice || (label && other == name);
      if (twice) {
        error = at + "the column " + quoted(name) + " is named twice";
        return false;
      }
      columns_.push_back(label ? kLabel : index);
      if (label) shape_.labelNames.push_back(name);
      else if (index == kSeed) shape_.seedColumn = true;
      else shape_.varied.push_back(name);
    }
    return true;
  }
  if (fields_.size() != columns_.size()) {
    error = at + std::to_string(fields_.size()) + " fields where the header names " + std::to_string(columns_.size());
    return false;
  }
  kind = Kind::Row;
  // Refilled for each row, so parameters without a column get their defaults and nothing carries
  // over from the row before.
  point.settings = defaultSettings();
  point.labels.clear();
  seed = 0;
  for (size_t c = 0; c < columns_.size(); ++c) {
    const std::string_view value = trimmed(fields_[c]);
    if (columns_[c] == kLabel) {
      point.labels.emplace_back(value);
      continue;
    }
    if (columns_[c] == kSeed) {
      const auto reading = headless::parseWholeNumber(value, std::numeric_limits<uint32_t>::max(), "seed");
      // deriveSeed does not yield 0 either, so a seed in a design read from a table is at least 1.
      if (!reading || *reading.value == 0) {
        error = at + (reading ? "seed `0': a seed is at least 1" : reading.error);
        return false;
      }
      seed = static_cast<uint32_t>(*reading.value);
      continue;
    }
    const model::ModelParameter& parameter = model::kModelParameters[columns_[c]];
    const std::string item = std::string(parameter.name) + "=" + std::string(value);
    auto reading = headless::parseSetting(item);
    std::string refused = item;
    // A second try for integer parameters only: "100.0" is refused as it stands and read again as
    // "100". If that fails too, the message speaks of the shortened text, which is what `refused`
    // keeps.
    if (!reading && parameter.type == model::ParameterType::Int32)
      if (const auto whole = wholeReal(value)) {
        refused = std::string(parameter.name) + "=" + *whole;
        reading = headless::parseSetting(refused);
      }
    if (!reading) {
      error = at + settingProblem(refused, reading.error);
      return false;
    }
    point.settings[columns_[c]] = *reading.value;
  }
  return true;
}

// Gives back `last` itself when `point` equals it in labels and settings, and a new shared copy
// otherwise; a null `last` is allowed and always leads to a copy. Callers pass the previous result
// in again, so a row of equal points costs one copy in memory.
std::shared_ptr<const DesignPoint> sharedPoint(const std::shared_ptr<const DesignPoint>& last, DesignPoint point) {
  if (last && last->labels == point.labels && last->settings.size() == point.settings.size() &&
      std::equal(point.settings.begin(), point.settings.end(), last->settings.begin(), sameSetting))
    return last;
  return std::make_shared<const DesignPoint>(std::move(point));
}

Reading<Design> designFromCsv(std::string_view text, uint64_t replicates, uint32_t seed, std::string_view what,
                              bool labels) {
  Reading<Design> out;
  const std::string prefix = std::string(what) + ": ";
  if (replicates == 0) {
    out.error = "--replicates must be at least 1";
    return out;
  }
  Design design;
  DesignCsvLines lines(what, labels);
  uint64_t lineNumber = 0;
  DesignPoint point;
  // Line by line, without a list of them: a plan read back has a line per run.
  for (size_t from = 0, end = 0; from <= text.size(); from = end + 1) {
    end = std::min(text.find('\n', from), text.size());
    DesignCsvLines::Kind kind;
    uint32_t rowSeed = 0;
    if (!lines.read(text.substr(from, end - from), ++lineNumber, kind, point, rowSeed, out.error)) return out;
    if (kind == DesignCsvLines::Kind::Header) {
      // Checked at the header, before any row is added.
      if (lines.shape().seedColumn && replicates > 1) {
        out.error = prefix + "a seed column and --replicates above 1 would repeat the same runs";
        return out;
      }
      continue;
    }
    if (kind != DesignCsvLines::Kind::Row) continue;
    if (design.runs.size() + replicates > kMaxRuns) {
      out.error = prefix + "the design would have more than " + std::to_string(kMaxRuns) + " runs";
      return out;
    }
    // `point` is left moved-from here and used again for the next line, which works because read()
    // assigns the settings and clears the labels before filling them.
    addPoint(design, std::move(point.settings), replicates, seed, lines.shape().seedColumn ? &rowSeed : nullptr,
             std::move(point.labels));
  }
  // Reached without a header only when every line was blank. This comes before the test for runs
  // so that an empty table gets the more exact message.
  if (!lines.headerSeen()) {
    out.error = prefix + "no header line";
    return out;
  }
  if (design.runs.empty()) {
    out.error = prefix + "no runs (a row per run follows the header)";
    return out;
  }
  design.varied = lines.shape().varied;
  design.seedColumn = lines.shape().seedColumn;
  design.labelNames = lines.shape().labelNames;
  out.value = std::move(design);
  return out;
}

// Returns the first conflict found, or an empty text when there is none. A parameter may be varied
// by the design or fixed, not both, and fixed once at most; otherwise one value would silently
// replace another.
std::string fixedProblem(const std::vector<std::string>& varied, const std::vector<headless::Setting>& fixed) {
  for (size_t i = 0; i < fixed.size(); ++i) {
    for (const std::string& name : varied)
      if (name == fixed[i].name) return "--set " + quoted(fixed[i].name) + ": the design varies " + fixed[i].name + " itself";
    for (size_t j = 0; j < i; ++j)
      if (fixed[j].name == fixed[i].name) return "--set: " + fixed[i].name + " is set twice";
  }
  return {};
}

Reading<Design> withFixed(Design design, const std::vector<headless::Setting>& fixed) {
  Reading<Design> out;
  out.error = fixedProblem(design.varied, fixed);
  if (!out.error.empty()) return out;
  // Each point once: the runs that shared one share its fixed copy.
  std::shared_ptr<const DesignPoint> from, to;
  for (RunPlan& run : design.runs) {
    // Points are compared by address, so a new copy is made only where the shared point changes:
    // three replicates in a row that share a point get one fixed copy between them. The original
    // point is const and stays untouched.
    if (run.point != from) {
      from = run.point;
      DesignPoint fixedPoint = *from;
      for (const headless::Setting& s : fixed) fixedPoint.settings[parameterIndex(s.name)] = s;
      to = std::make_shared<const DesignPoint>(std::move(fixedPoint));
    }
    run.point = to;
  }
  out.value = std::move(design);
  return out;
}

// Quotes a text that holds a comma, a quote or a line break, or that has blanks at either end, and
// doubles the quotes inside: a "b" becomes "a ""b""". Anything else is written as it is.
std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\n\r") == std::string_view::npos && trimmed(text).size() == text.size())
    return std::string(text);
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The columns are the seed, all parameters in the order of kModelParameters, then the labels.
// planCsvRow writes its fields in this same order, so the two must change together.
std::string planCsvHeader(const std::vector<std::string>& labelNames) {
  std::string out = "seed";
  for (const model::ModelParameter& p : model::kModelParameters) out += "," + std::string(p.name);
  for (const std::string& name : labelNames) out += "," + csvField(name);
  return out + "\n";
}

std::string planCsvRow(const RunPlan& run) {
  std::string out = std::to_string(run.seed);
  for (const headless::Setting& s : run.settings()) out += "," + s.tableText();
  for (const std::string& label : run.labels()) out += "," + csvField(label);
  return out + "\n";
}

// Writes line by line, so that a caller can send a long plan on without holding the whole text;
// planCsv is the variant that gathers it.
void planCsvRows(const Design& design, const std::function<void(std::string_view)>& write) {
  write(planCsvHeader(design.labelNames));
  for (const RunPlan& run : design.runs) write(planCsvRow(run));
}

std::string planCsv(const Design& design) {
  std::string out;
  planCsvRows(design, [&out](std::string_view piece) { out += piece; });
  return out;
}

// The run number and the number of labels stand before the fields of planCsvRow, less its newline:
// run 7 with seed 8 and no labels begins "7,0,8,". runFromText needs the label count to check how
// many fields to expect.
std::string runText(const RunPlan& run) {
  std::string row = planCsvRow(run);
  row.pop_back();
  return std::to_string(run.run) + "," + std::to_string(run.labels().size()) + "," + row;
}

Reading<RunPlan> runFromText(std::string_view text) {
  Reading<RunPlan> out;
  std::vector<std::string> fields;
  const size_t parameters = defaultSettings().size();
  uint64_t run = 0, labels = 0, seed = 0;
  const auto number = [](const std::string& field, uint64_t& value) {
    const auto parsed = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field has to be used up, so "12x" is refused, and so is an empty field.
    return parsed.ec == std::errc() && parsed.ptr == field.data() + field.size();
  };
  // The order matters: the field count is tested before the first three fields are touched, and
  // the exact count is tested only once `labels` has been read.
  if (!csvFields(text, fields) || fields.size() < 3 || !number(fields[0], run) || !number(fields[1], labels) ||
      !number(fields[2], seed) || fields.size() != 3 + parameters + labels) {
    out.error = "not a run's text: " + std::string(text.substr(0, 80));
    return out;
  }
  DesignPoint point{defaultSettings(), {}};
  for (size_t p = 0; p < parameters; ++p) {
    // The text carries no parameter names; they are taken by position from the defaults, so writer
    // and reader must have the same kModelParameters in the same order.
    auto reading = headless::parseSetting(point.settings[p].name + "=" + fields[3 + p]);
    if (!reading) {
      out.error = reading.error;
      return out;
    }
    point.settings[p] = *reading.value;
  }
  // What follows the run number, the label count, the seed and the parameters is labels, and the
  // count check above has made sure there are exactly as many as announced.
  point.labels.assign(fields.begin() + static_cast<long>(3 + parameters), fields.end());
  out.value = RunPlan{run, static_cast<uint32_t>(seed), std::make_shared<const DesignPoint>(std::move(point))};
  return out;
}

}  // namespace experiment
