/*
 * Merges the results of a sweep's runs into its tables, its manifest and the pack of results, in
 * one pass over the plan. For each planned run writeSweepOutputs asks verifiedResult for the
 * outcome and the tick rows, then passes them to the row tables and to a PointSummary that closes
 * a point after its last replicate. Nothing is committed until all runs have been read, because an
 * earlier merge's tables may be the source of their rows. The runs' own files are deleted only
 * after that commit.
 */
#include "experiment/SweepOutputs.h"

#include <unistd.h>

#include <filesystem>

#include <optional>
#include <vector>

#include "experiment/RunResult.h"
#include "experiment/MergedRuns.h"
#include "experiment/PlanReader.h"
#include "experiment/SlurmRunner.h"
#include "experiment/SweepSummary.h"
#include "experiment/TableWriter.h"
#include "headless/CsvWriter.h"
#include "headless/OutputSet.h"
#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/ProgramNames.h"
#include "platform/RealText.h"

namespace experiment {
namespace {

// The separator goes before every word but the first, so an empty list gives [] and two words give
// ["a", "b"].
std::string jsonList(const std::vector<std::string>& words) {
  std::string out = "[";
  for (size_t i = 0; i < words.size(); ++i) out += (i ? ", " : "") + jsonString(words[i]);
  return out + "]";
}

// A row of runs-details.csv.
std::string detailsRow(const RunPlan& plan, const std::optional<RunResult>& result, bool ok) {
  // `ok` is passed in and not read from the result, because a run without a result has failed as
  // well.
  std::string row = std::to_string(plan.run) + "," + std::to_string(plan.seed) + (ok ? ",ok" : ",failed");
  // Both branches must add the seven fields from host to error. Without a result six stay empty:
  // the seven commas open host, started, finished, seconds, slurm_job, slurm_task and then error,
  // which gets the text.
  if (result)
    row += "," + csvField(result->host) + "," + csvField(result->started) + "," + csvField(result->finished) + "," +
           platform::shortestText(result->seconds) + "," + csvField(result->slurmJob) + "," +
           csvField(result->slurmTask) + "," + csvField(ok ? std::string() : result->error);
  else
    row += ",,,,,,," + csvField("the run left no whole result (--resume redoes it)");
  return row + "\n";
}

// The JSON is put together by hand: text has to pass through jsonString or jsonList, while numbers
// and true or false go in bare. The finishing time is taken here, shortly before the outputs are
// committed.
std::string manifestText(const SweepDirectory& directory, const SweepRecord& record, const PlanShape& design,
                         const std::string& backend, const std::string& started, const SweepTally& tally) {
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
  text += "  \"slurm_jobs\": " + jsonList(slurmJobs(directory)) + ",\n";
  text += "  \"started\": " + jsonString(started) + ",\n";
  text += "  \"finished\": " + jsonString(utcNow()) + ",\n";
  // A sweep without a design file gets null and not an empty string. The design object opened here
  // is closed only after the seed rule, so keys added in between need their trailing comma.
  text += "  \"design\": {\"source\": " + jsonString(record.source) + ", \"file\": " +
          (record.designFile.empty() ? std::string("null") : jsonString(record.designFile)) +
          ", \"vary\": " + jsonList(record.varyWords) + ", \"varied\": " + jsonList(record.varied) +
          platform::format(", \"replicates\": %llu, \"seed\": %u, \"seed_column\": %s,\n",
                           static_cast<unsigned long long>(record.replicates), record.seed,
                           record.seedColumn ? "true" : "false");
  // The keys for the sample, the fixed parameters and the labels appear only when there is
  // something to say, whereas "vary" is there even as an empty list.
  if (!record.sample.empty())
    text += "             \"sample\": " + jsonString(record.sample) + ", \"ranges\": " + jsonList(record.rangeWords) +
            platform::format(", \"sample_seed\": %llu,\n", static_cast<unsigned long long>(record.sampleSeed));
  if (!record.setWords.empty()) text += "             \"set\": " + jsonList(record.setWords) + ",\n";
  if (!design.labelNames.empty()) text += "             \"labels\": " + jsonList(design.labelNames) + ",\n";
  // The modulus keeps seeds in 1 to 4294967295. With seed 4294967295, run 0 gets 1 + 4294967294 =
  // 4294967295 and run 1 gets 1 + 0 = 1, so the count wraps past 0.
  text += "             \"seed_rule\": " +
          jsonString("run k gets seed 1 + (seed - 1 + k) mod 4294967295 unless the design gives it one") +
          platform::format(", \"ticks\": %llu, \"record\": %s, \"states\": %s, \"threads\": %d, \"runs\": %llu},\n",
                           static_cast<unsigned long long>(record.setup.ticks),
                           jsonString(record.setup.record.word()).c_str(), record.setup.states ? "true" : "false",
                           record.setup.threads, static_cast<unsigned long long>(design.runs));
  text += "  \"tables\": {\"runs\": \"runs.csv\", \"ticks\": " + jsonString(tableName("ticks.csv", record.compress)) +
          ", \"summary\": " + jsonString(tableName("summary.csv", record.compress)) +
          ", \"details\": \"runs-details.csv\"},\n";
  text += platform::format("  \"succeeded\": %llu, \"failed\": %llu\n}\n", static_cast<unsigned long long>(tally.ok),
                           static_cast<unsigned long long>(tally.failed));
  return text;
}

// The tables and results.gz hold every run's rows and result now, durably
// (the commit synced them): the runs' own copies would only double the disk
// use. What a failed run leaves to go on from (its rows and checkpoint)
// stays, and so do the logs that say something. The runs are 0 to runs - 1;
// `failed` lists those that did not succeed, in ascending order.
void removeMergedFiles(const SweepDirectory& directory, uint64_t runs, const std::vector<uint64_t>& failed) {
  // The folder of the run before. Runs are taken in ascending order, so those of one folder follow
  // each other and its removal is tried once, when the next folder begins: at run 100 for the
  // folder of runs 0 to 99.
  std::string last;
  // Moves along `failed` in step with the runs, which saves a search per run but depends on the
  // ascending order. With failed runs 2 and 5 it waits at 2, then steps to 5 once run 2 has
  // passed.
  auto nextFailed = failed.begin();
  for (uint64_t run = 0; run < runs; ++run) {
    // Failed runs lose this file too; a result that could be read is in the pack by now. The
    // return value is ignored, since an earlier merge may have removed the file already.
    unlink(directory.resultPath(run).c_str());
    const bool succeeded = nextFailed == failed.end() || *nextFailed != run;
    if (succeeded) unlink(directory.ticksPath(run).c_str());
    else ++nextFailed;
    // Folders left empty go too (a folder with someone else's files stays).
    const std::string folder = directory.runFolder(run);
    // rmdir refuses a folder that still has entries, so what a failed run leaves keeps its folder
    // in place.
    if (folder != last && !last.empty()) rmdir(last.c_str());
    last = folder;
  }
  // The loop removes a folder only on reaching the next, so the last one is left for here. `last`
  // is empty when there were no runs.
  if (!last.empty()) rmdir(last.c_str());
  std::error_code ignored;
  // The folders one level up can go only now that those inside them are gone. With the error code
  // a missing runs folder yields an empty walk instead of an exception.
  for (const auto& top : std::filesystem::directory_iterator(directory.runsDirectory(), ignored))
    rmdir(top.path().c_str());
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, compare above 0x20 and are copied as
  // they are. As a signed char they would be negative and be taken for control characters.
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

// The line ends in a newline, which writeSweepOutputs takes off again to append the label columns
// behind status.
std::string runsCsvHeader() {
  std::string header = "run,point,replicate,seed";
  // The cells under these names come from plan.settings(), so both must keep the same order.
  for (const model::ModelParameter& p : model::kModelParameters) header += "," + std::string(p.name);
  // The last tick's statistics under their own names, apart from ticks.csv's columns.
  for (const model::TickStatistic& s : model::kTickStatistics) header += ",final_" + std::string(s.name);
  return header + ",status\n";
}

// detailsRow must write these ten columns in this order.
std::string runsDetailsHeader() { return "run,seed,status,host,started,finished,seconds,slurm_job,slurm_task,error\n"; }

std::string ticksTablePath(const SweepDirectory& directory, const SweepRecord& record) {
  return directory.root() + "/" + tableName("ticks.csv", record.compress);
}

// Returns true when the outputs are in place, even if runs failed: those are counted in `tally`.
// On false `error` tells why, and `tally` may hold a partial count.
bool writeSweepOutputs(const SweepDirectory& directory, const SweepRecord& record, const PlanShape& design,
                       const std::string& backend, const std::string& started, SweepTally& tally, std::string& error) {
  const std::string ticksPath = ticksTablePath(directory, record);
  headless::OutputSet outputs;
  // Each file is opened only if the one before it was, so `error` keeps the first failure and the
  // single test of the last pointer covers all six.
  platform::AtomicFile* runs = outputs.open(directory.root() + "/runs.csv", error);
  platform::AtomicFile* ticksFile = runs ? outputs.open(ticksPath, error) : nullptr;
  platform::AtomicFile* summaryFile =
      ticksFile ? outputs.open(directory.root() + "/" + tableName("summary.csv", record.compress), error) : nullptr;
  platform::AtomicFile* details = summaryFile ? outputs.open(directory.root() + "/runs-details.csv", error) : nullptr;
  platform::AtomicFile* manifest = details ? outputs.open(directory.root() + "/manifest.json", error) : nullptr;
  // Published last: the results it packs vouch for the tables before it.
  platform::AtomicFile* packFile = manifest ? outputs.open(directory.resultsPackPath(), error) : nullptr;
  if (!packFile) return false;
  TableWriter ticks(ticksFile, record.compress);
  TableWriter summary(summaryFile, record.compress);
  // Compressed whatever the sweep's --compress says.
  TableWriter pack(packFile, true);

  std::string header = runsCsvHeader();
  header.pop_back();
  for (const std::string& name : design.labelNames) header += "," + csvField(name);
  runs->write(header + "\n");
  ticks.write("run," + headless::csvHeader());
  summary.write(summaryHeader());
  details->write(runsDetailsHeader());
  pack.write(resultsPackHeader());

  // Runs whose own files an earlier merge removed come from what it kept.
  MergedRuns source(directory, ticksPath);
  PointSummary point(directory.work());
  std::string rows, resultText, pointRows;
  tally = SweepTally{};
  // A record with 0 replicates would make the divisions below divide by zero; it counts as 1.
  const uint64_t replicates = record.replicates ? record.replicates : 1;
  // The runs that failed (few, as a rule): the files of the others go once the tables are in.
  std::vector<uint64_t> failed;
  PlanReader plans;
  if (!plans.open(directory.planPath(), error)) return false;
  RunPlan plan;
  for (uint64_t i = 0; i < design.runs; ++i) {
    // The reader gives false both at the end of the plan and on an error. An empty error text
    // means the plan simply ended before design.runs rows.
    if (!plans.next(plan)) {
      error = plans.error().empty() ? "`" + directory.planPath() + "' holds fewer runs than the sweep" : plans.error();
      return false;
    }
    const std::optional<RunResult> result =
        verifiedResult(directory, plan.run, plan.seed, record.setup, source, &rows, &resultText);
    const bool ok = result && result->ok;
    if (!ok) failed.push_back(plan.run);
    // A failed run's result is packed as well, provided there is one.
    if (result) pack.write(resultsPackEntry(plan.run, resultText));
    ++(ok ? tally.ok : tally.failed);
    // Replicates of a point are numbered one after another: with 3 replicates, run 7 is point 7 /
    // 3 = 2 and replicate 7 % 3 = 1.
    std::string row = std::to_string(plan.run) + "," + std::to_string(plan.run / replicates) + "," +
                      std::to_string(plan.run % replicates) + "," + std::to_string(plan.seed);
    for (const headless::Setting& s : plan.settings()) row += "," + s.tableText();
    // A failed run, or one that succeeded without a last row, gets empty statistics fields, so
    // that status and the labels stay in their columns.
    row += "," + (ok && !result->finalRow.empty() ? result->finalRow : headless::emptyStatisticsFields());
    row += ok ? ",ok" : ",failed";
    for (const std::string& label : plan.labels()) row += "," + csvField(label);
    runs->write(row + "\n");
    details->write(detailsRow(plan, result, ok));
    // Only successful runs reach the ticks table and the summary, so a point's statistics cover
    // the replicates that succeeded.
    if (ok) {
      ticks.write(rows);
      if (!point.add(rows, error)) return false;
    }
    // Closes the point at its last replicate, or at the last run of the design. With 3 replicates
    // and 6 runs that is after runs 2 and 5, whether or not those runs succeeded.
    if (plan.run % replicates == replicates - 1 || i + 1 == design.runs) {
      if (!point.finish(plan.run / replicates, pointRows, error)) return false;
      summary.write(pointRows);
    }
  }
  // Written after the loop because it states the final counts.
  manifest->write(manifestText(directory, record, design, backend, started, tally));
  // The writers must finish before the commit, as their last output has to be in the files by
  // then. A failure at any of these steps returns before removeMergedFiles, so the runs' own files
  // remain for another merge.
  if (!ticks.finish(error) || !summary.finish(error) || !pack.finish(error) || !outputs.commit(error)) return false;
  removeMergedFiles(directory, design.runs, failed);
  return true;
}

}  // namespace experiment
