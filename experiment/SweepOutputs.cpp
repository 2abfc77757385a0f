#include "experiment/SweepOutputs.h"

#include <memory>
#include <optional>
#include <vector>

#include "experiment/RunResult.h"
#include "experiment/SweepSummary.h"
#include "headless/CsvWriter.h"
#include "headless/OutputSet.h"
#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/ProgramNames.h"
#include "platform/RealText.h"

namespace experiment {
namespace {

std::string jsonList(const std::vector<std::string>& words) {
  std::string out = "[";
  for (size_t i = 0; i < words.size(); ++i) out += (i ? ", " : "") + jsonString(words[i]);
  return out + "]";
}


}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7f) out += platform::format("\\u%04x", c);
    else out += static_cast<char>(c);
  }
  return out + "\"";
}

std::string runsCsvHeader() {
  std::string header = "run,point,replicate,seed";
  for (const model::ModelParameter& p : model::kModelParameters) header += "," + std::string(p.name);
  // The last tick's statistics under their own names, apart from ticks.csv's columns.
  for (const model::TickStatistic& s : model::kTickStatistics) header += ",final_" + std::string(s.name);
  return header + ",status\n";
}

bool writeSweepOutputs(const SweepDirectory& directory, const SweepRecord& record, const Design& design,
                       const std::string& backend, const std::string& started, SweepTally& tally, std::string& error) {
  std::vector<std::optional<RunResult>> results;
  results.reserve(design.runs.size());
  for (const RunPlan& plan : design.runs) results.push_back(verifiedResult(directory, plan.run, plan.seed, record.setup));

  headless::OutputSet outputs;
  platform::AtomicFile* runs = outputs.open(directory.root() + "/runs.csv", error);
  platform::AtomicFile* ticks = runs ? outputs.open(directory.root() + "/ticks.csv", error) : nullptr;
  platform::AtomicFile* summary = ticks ? outputs.open(directory.root() + "/summary.csv", error) : nullptr;
  platform::AtomicFile* manifest = summary ? outputs.open(directory.root() + "/manifest.json", error) : nullptr;
  if (!manifest) return false;

  std::string header = runsCsvHeader();
  header.pop_back();
  for (const std::string& name : design.labelNames) header += "," + csvField(name);
  runs->write(header + "\n");
  ticks->write("run," + headless::csvHeader());
  summary->write(summaryHeader());
  std::vector<std::string> pointRows;  // the ticks rows of the current point's replicates that succeeded

  std::string runEntries;
  tally = SweepTally{};
  for (size_t i = 0; i < design.runs.size(); ++i) {
    const RunPlan& plan = design.runs[i];
    const std::optional<RunResult>& result = results[i];
    const bool ok = result && result->ok;
    ++(ok ? tally.ok : tally.failed);
    const uint64_t replicates = record.replicates ? record.replicates : 1;
    std::string row = std::to_string(plan.run) + "," + std::to_string(plan.run / replicates) + "," +
                      std::to_string(plan.run % replicates) + "," + std::to_string(plan.seed);
    for (const headless::Setting& s : plan.settings) row += "," + s.tableText();
    row += "," + (ok && !result->finalRow.empty() ? result->finalRow : headless::emptyStatisticsFields());
    row += ok ? ",ok" : ",failed";
    for (const std::string& label : plan.labels) row += "," + csvField(label);
    runs->write(row + "\n");
    if (ok) {
      const auto rows = readWholeFile(directory.ticksPath(plan.run));
      if (!rows) {
        error = "cannot read `" + directory.ticksPath(plan.run) + "'";
        return false;
      }
      ticks->write(*rows);
      pointRows.push_back(*rows);
    }
    if (plan.run % replicates == replicates - 1 || i + 1 == design.runs.size()) {
      summary->write(summaryRows(plan.run / replicates, std::vector<std::string_view>(pointRows.begin(), pointRows.end())));
      pointRows.clear();
    }
    std::string parameters;
    for (const headless::Setting& s : plan.settings)
      parameters += (parameters.empty() ? "" : ", ") + jsonString(s.name) + ": " + s.tableText();
    runEntries += platform::format("%s    {\"run\": %llu, \"seed\": %u, \"parameters\": {%s},\n", i ? ",\n" : "",
                                   static_cast<unsigned long long>(plan.run), plan.seed, parameters.c_str());
    runEntries += "     \"status\": " + jsonString(ok ? "ok" : "failed") + ", \"error\": " +
                  (ok ? std::string("null")
                      : jsonString(result ? result->error : std::string("the run left no whole result (--resume redoes it)"))) + ",\n";
    if (result)
      runEntries += "     \"host\": " + jsonString(result->host) + ", \"started\": " + jsonString(result->started) +
                    ", \"finished\": " + jsonString(result->finished) +
                    ", \"seconds\": " + platform::shortestText(result->seconds) + "}";
    else
      runEntries += "     \"host\": null, \"started\": null, \"finished\": null, \"seconds\": null}";
  }

  std::string resumes = "[";
  for (size_t i = 0; i < record.resumes.size(); ++i) resumes += (i ? ", " : "") + jsonList(record.resumes[i]);
  resumes += "]";
  std::string text = "{\n";
  text += "  \"program\": " + jsonString("finworld-sweep") + ",\n";
  text += "  \"version\": " + jsonString(platform::versionLine("finworld-sweep")) + ",\n";
  text += "  \"build\": " + jsonString(record.build) + ",\n";
  text += "  \"command\": " + jsonList(record.commandLine) + ",\n";
  text += "  \"resumed\": " + resumes + ",\n";
  text += "  \"backend\": " + jsonString(backend) + ",\n";
  text += "  \"started\": " + jsonString(started) + ",\n";
  text += "  \"finished\": " + jsonString(utcNow()) + ",\n";
  text += "  \"design\": {\"source\": " + jsonString(record.source) + ", \"file\": " +
          (record.designFile.empty() ? std::string("null") : jsonString(record.designFile)) +
          ", \"vary\": " + jsonList(record.varyWords) + ", \"varied\": " + jsonList(record.varied) +
          platform::format(", \"replicates\": %llu, \"seed\": %u, \"seed_column\": %s,\n",
                           static_cast<unsigned long long>(record.replicates), record.seed,
                           record.seedColumn ? "true" : "false");
  if (!record.sample.empty())
    text += "             \"sample\": " + jsonString(record.sample) + ", \"ranges\": " + jsonList(record.rangeWords) +
            platform::format(", \"sample_seed\": %llu,\n", static_cast<unsigned long long>(record.sampleSeed));
  if (!record.setWords.empty()) text += "             \"set\": " + jsonList(record.setWords) + ",\n";
  if (!design.labelNames.empty()) text += "             \"labels\": " + jsonList(design.labelNames) + ",\n";
  text += "             \"seed_rule\": " +
          jsonString("run k gets seed 1 + (seed - 1 + k) mod 4294967295 unless the design gives it one") +
          platform::format(", \"ticks\": %llu, \"record\": %s, \"states\": %s, \"threads\": %d, \"runs\": %llu},\n",
                           static_cast<unsigned long long>(record.setup.ticks),
                           jsonString(record.setup.record.word()).c_str(), record.setup.states ? "true" : "false",
                           record.setup.threads, static_cast<unsigned long long>(design.runs.size()));
  text += platform::format("  \"succeeded\": %llu, \"failed\": %llu,\n", static_cast<unsigned long long>(tally.ok),
                           static_cast<unsigned long long>(tally.failed));
  text += "  \"runs\": [\n" + runEntries + "\n  ]\n}\n";
  manifest->write(text);
  return outputs.commit(error);
}

}  // namespace experiment
