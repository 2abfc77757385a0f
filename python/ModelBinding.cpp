// finworld.Model and finworld.PARAMETERS: one headless run of the model, as
// finworld-batch runs it, driven from Python.
//
// Sections: parameters; the model object; stepping; views and tables;
// files and pictures; the Python class.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <QImage>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "headless/Simulation.h"
#include "headless/Checkpoint.h"
#include "headless/StateWriter.h"
#include "picture/ModelPicture.h"
#include "picture/PngWriter.h"
#include "platform/Failure.h"
#include "platform/Generator.h"
#include "python/Bindings.h"
#include "python/Frames.h"
#include "python/ModelCall.h"
#include "python/Values.h"
#include "model/ModelParameters.h"
#include "model/TickStatistics.h"

namespace py = pybind11;

namespace finpython {
namespace {

// --- parameters -------------------------------------------------------------------

// The model's parameter table as Python sees it.
py::tuple parameterTable() {
  // The record class is built with Python's own collections.namedtuple, so each row reads both by
  // position and by field name; bindModel calls this while the module is loading and keeps the
  // result as PARAMETERS.
  py::object record = py::module_::import("collections")
                          .attr("namedtuple")("Parameter", py::make_tuple("name", "type", "default", "description"));
  py::list rows;
  for (const model::ModelParameter& p : model::kModelParameters) {
    // Int32 is the one type shown to Python as int, and whatever else the table holds is shown as
    // float. The type objects come from throwaway instances, as in py::type::of(py::int_()).
    const bool integer = p.type == model::ParameterType::Int32;
    rows.append(record(std::string(p.name), integer ? py::type::of(py::int_()) : py::type::of(py::float_()),
                       valueObject(p.defaultValue), std::string(p.description)));
  }
  // Handed out as a tuple, so Python code cannot add, drop or replace rows of the shared table.
  return py::tuple(rows);
}

// --- the model object ----------------------------------------------------------------

class Model {
 public:
  // The simulation is built in the body and not in an initializer list because the ModelCall has
  // to exist first: it sets the floating-point environment and turns a refused parameter set into
  // a thrown error.
  Model(uint32_t seed, int threads, const std::vector<headless::Setting>& settings) {
    ModelCall call;
    simulation_ = std::make_unique<headless::Simulation>(seed, settings);
    start(threads);
  }
  // Takes over a simulation that loadModel has already built under its own ModelCall. Only the
  // thread count and the tick hook are still to be set, and both constructors leave that to start.
  Model(std::unique_ptr<headless::Simulation> resumed, int threads) : simulation_(std::move(resumed)) {
    ModelCall call;
    start(threads);
  }

  headless::Simulation& simulation() { return *simulation_; }
  std::mutex& busy() { return busy_; }
  std::vector<model::StatisticsRow>& statistics() { return statistics_; }
  void setRecording(bool on) { recording_ = on; }
  int threads() const { return threads_; }

 private:
  std::unique_ptr<headless::Simulation> simulation_;
  // Held by advance for a whole call, also between chunks when the GIL is back with Python, and by
  // each method wrapped in held. It is not recursive, so code already running under it must not
  // take it again.
  std::mutex busy_;
  // Grows by one row per recorded tick and is not cleared: run() returns the tail it has just
  // added, stats() the whole.
  std::vector<model::StatisticsRow> statistics_;
  // True only while advance is running a chunk for run(). Ticks made by step() therefore leave no
  // row, and the recorded ticks can have gaps.
  bool recording_ = false;
  // The count as it was asked for: 0, the automatic choice, reads back as 0.
  int threads_ = 0;

  // The hook keeps a bare pointer to this object, so a Model must stay at one address once
  // started. The mutex member already rules out copying and moving, and the makers pass the object
  // on by unique_ptr.
  void start(int threads) {
    threads_ = threads;
    simulation_->setThreads(threads);
    simulation_->setTickHook([this](uint64_t tick) {
      if (recording_) statistics_.push_back(simulation_->record(tick));
    });
  }
};

// The range is tested on the wide number, before narrowing: 4294967295 passes, while 4294967296 is
// refused where a plain cast to 32 bits would have made it 0. Zero is refused too.
uint32_t seedOf(const py::object& seed) {
  const py::int_ value = wholeNumber(seed, "seed");
  const long long number = value.cast<long long>();
  if (number < 1 || number > std::numeric_limits<uint32_t>::max())
    throw py::value_error("seed " + std::to_string(number) + " is outside 1 to 4294967295");
  return static_cast<uint32_t>(number);
}

// Zero passes and means the automatic choice. The sign is tested first, so the cast to unsigned is
// made only for a number that is not negative.
int threadsOf(long long threads) {
  if (threads < 0 || static_cast<uint64_t>(threads) > headless::kMaxThreads)
    throw py::value_error("threads " + std::to_string(threads) + " is outside 0 to " + std::to_string(headless::kMaxThreads));
  return static_cast<int>(threads);
}

// Everything that touches Python objects (names, values, seed) is turned into plain C++ values
// while the GIL is still held; only then is it released for the construction. If the constructor
// throws, unwinding takes the GIL back before the exception is translated.
std::unique_ptr<Model> makeModel(const py::object& seed, long long threads, const py::kwargs& parameters) {
  std::vector<headless::Setting> settings;
  for (const auto& [name, value] : parameters) settings.push_back(settingOf(py::str(name), py::reinterpret_borrow<py::object>(value)));
  const uint32_t s = seedOf(seed);
  const int t = threadsOf(threads);
  py::gil_scoped_release free;
  return std::make_unique<Model>(s, t, settings);
}

// The thread count is checked before the file is opened. From there on the work uses C++ values
// alone and can run without the GIL, including the throws, whose messages are C++ strings.
std::unique_ptr<Model> loadModel(const std::string& path, long long threads) {
  const int t = threadsOf(threads);
  py::gil_scoped_release free;
  ModelCall call;
  // Read as finworld-batch --resume reads it: the lattices checked here and
  // read again straight into the model once it is built.
  headless::Reading<headless::Checkpoint> read =
      headless::readCheckpointFile(path, headless::CheckpointParts{false, nullptr, nullptr, true});
  // Thrown as the model's own error, so a checkpoint that cannot be read reaches Python as
  // ModelError, a ValueError, and not as OSError.
  if (!read) throw platform::RaisedError(platform::kInvalidArgument, read.error);
  std::string error;
  std::unique_ptr<headless::Simulation> resumed =
      headless::Simulation::resume(*read.value, headless::latticesFromFile(path, *read.value), error);
  if (!resumed) throw platform::RaisedError(platform::kInvalidArgument, "cannot resume from `" + path + "': " + error);
  return std::make_unique<Model>(std::move(resumed), t);
}

// The model's lock, taken with the GIL released: a call on a model that
// another Python thread is stepping waits for that step, without holding up
// the interpreter.
std::unique_lock<std::mutex> holding(Model& model) {
  // The lock object is made unlocked and locked only after the GIL is released. On return the GIL
  // is taken back with the mutex already held; this cannot deadlock, because a thread waiting here
  // for the mutex has given up the GIL. Locking before the release could leave two threads each
  // waiting for what the other holds.
  std::unique_lock<std::mutex> lock(model.busy(), std::defer_lock);
  py::gil_scoped_release free;
  lock.lock();
  return lock;
}

// A method that reads the model under its lock and in the model's
// floating-point environment (which also decides how printf rounds the
// reals of the state and checkpoint texts).
template <class R, class... A>
auto held(R (*method)(Model&, A...)) {
  // The lambda spells out its argument and result types, from which pybind11 derives the
  // conversions. When the method runs, the GIL is held again, so it may create Python objects. It
  // must call other methods directly and not through held, which would wait for the lock this call
  // already has.
  return [method](Model& model, A... arguments) -> R {
    const std::unique_lock<std::mutex> lock = holding(model);
    ModelCall call;
    return method(model, arguments...);
  };
}

// --- stepping -----------------------------------------------------------------------

// Ticks run in chunks with the GIL released, each chunk about kChunk long (the
// first is one tick, then they double while short); between chunks the GIL is
// taken back and Python's signal handlers run, so Ctrl-C ends the call at a
// tick boundary, the model still usable.
constexpr auto kChunk = std::chrono::milliseconds(20);

// The lock is kept over all chunks, so another thread's held call sees the model before or after
// the whole request, not between two chunks. Zero ticks skip the loop and change nothing.
void advance(Model& model, uint64_t ticks, bool record) {
  const std::unique_lock<std::mutex> lock = holding(model);
  headless::Simulation& simulation = model.simulation();
  // Compared by subtraction because the sum itself could wrap round: with 10 ticks run, up to 2^64
  // - 11 more are accepted.
  if (ticks > std::numeric_limits<uint64_t>::max() - simulation.getTicksRun())
    throw py::value_error("the ticks run would pass 2^64");
  const uint64_t target = simulation.getTicksRun() + ticks;
  uint64_t chunk = 1;
  while (simulation.getTicksRun() < target) {
    {
      py::gil_scoped_release free;
      // Lives only as long as the chunk, so the signal handlers below run with the caller's own
      // floating-point environment and error policy.
      ModelCall call;
      model.setRecording(record);
      const auto started = std::chrono::steady_clock::now();
      // runTicks is given a total to reach, not a number of ticks to add. With 100 ticks run and 5
      // more wanted, quick chunks of 1, 2 and 4 give the totals 101, 103 and 105, the last cut
      // short at the target.
      simulation.runTicks(simulation.getTicksRun() + std::min(chunk, target - simulation.getTicksRun()));
      model.setRecording(false);
      // Doubles only after a chunk of less than 10 ms, so the next should take less than about 20
      // ms if ticks cost the same. The limit of 2^40 keeps the doubling from overflowing to 0,
      // with which the loop would no longer advance.
      if (std::chrono::steady_clock::now() - started < kChunk / 2 && chunk < (uint64_t{1} << 40)) chunk *= 2;
    }
    // Also checked after the last chunk, so a signal can raise although all the ticks were run.
    // The ticks done stay done, and rows recorded up to then remain available through stats().
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  }
}

// --- views and tables -----------------------------------------------------------------

// A lattice of the model as a read-only (height, width) int32 array over the
// model's own cells, [y, x] as the state file's rows; it keeps the model alive.
py::array latticeView(const py::object& self, const int32_t* cells) {
  Model& model = self.cast<Model&>();
  const model::FinSpace* space = model.simulation().getModel().getFinSpace();
  const py::ssize_t width = space->getSizeX(), height = space->getSizeY();
  // Strides are in bytes: in a lattice 100 cells wide, [2, 3] lies 2 * 400 + 3 * 4 = 812 bytes
  // from the start. Passing self as the base is what makes pybind11 refer to the cells instead of
  // copying them, and it holds the reference that keeps the model alive.
  py::array view(py::dtype::of<int32_t>(), {height, width},
                 {width * static_cast<py::ssize_t>(sizeof(int32_t)), static_cast<py::ssize_t>(sizeof(int32_t))}, cells,
                 self);
  // An array over a base that is not itself an array starts out writeable, even from a const
  // pointer, so the flag has to be cleared here or Python could change the model's cells.
  view.attr("setflags")(py::arg("write") = false);
  return view;
}

// Fills a new array by asking for each index in turn, so the result is a copy that later ticks do
// not change. Record must have been registered with PYBIND11_NUMPY_DTYPE, as bindModel does; a
// count of 0 gives an empty array.
template <class Record>
py::array_t<Record> records(size_t count, const std::function<Record(size_t)>& at) {
  py::array_t<Record> out(static_cast<py::ssize_t>(count));
  Record* cells = out.mutable_data();
  for (size_t i = 0; i < count; ++i) cells[i] = at(i);
  return out;
}

py::array_t<headless::MaleState> males(Model& model) {
  const headless::StateSource source = model.simulation().stateSource();
  return records<headless::MaleState>(source.menCount, source.male);
}

py::array_t<headless::FemaleState> females(Model& model) {
  const headless::StateSource source = model.simulation().stateSource();
  return records<headless::FemaleState>(source.womenCount, source.female);
}

// Every agent, the males first, each kind in list order; a female's values are NaN.
py::object agents(Model& model) {
  // Called directly, not through held: agents already runs under the model's lock.
  const py::array_t<headless::MaleState> men = males(model);
  const py::array_t<headless::FemaleState> women = females(model);
  py::module_ np = py::module_::import("numpy");
  // One NaN per female, so that the value columns are as long as the others: 3 males and 2 females
  // give 5 rows, the last two NaN in menFin and menGam.
  py::object nan = np.attr("full")(women.size(), np.attr("nan"));
  py::list kind;
  for (py::ssize_t i = 0; i < men.size(); ++i) kind.append("male");
  for (py::ssize_t i = 0; i < women.size(); ++i) kind.append("female");
  // Males come first here as in the kind column; the rows line up only because both keep that
  // order.
  auto joined = [&](const char* name, py::object female) {
    return np.attr("concatenate")(py::make_tuple(men[name], female));
  };
  return dataFrame({{"kind", kind},
                    {"x", joined("x", women["x"])},
                    {"y", joined("y", women["y"])},
                    {"menFin", joined("menFin", nan)},
                    {"menGam", joined("menGam", nan)}});
}

std::string stateText(Model& model) { return headless::formatState(model.simulation().state()); }

// Read back from the model itself and not from the settings it was made with, so defaults and the
// values of a resumed run appear as well.
py::dict parameters(Model& model) {
  py::dict out;
  for (const model::ModelParameter& p : model::kModelParameters)
    out[py::str(std::string(p.name))] = valueObject(model::getParameter(model.simulation().getModel(), p));
  return out;
}

// --- files and pictures ------------------------------------------------------------------

[[noreturn]] void raiseOsError(const std::string& message) {
  // Setting a Python error needs the GIL, which save has when it runs through held.
  // error_already_set then picks up the pending error and carries it through the C++ frames.
  PyErr_SetString(PyExc_OSError, message.c_str());
  throw py::error_already_set();
}

// The checkpoint as finworld-batch --checkpoint writes it, atomically replaced.
void save(Model& model, const std::string& path) {
  std::string error;
  std::unique_ptr<platform::AtomicFile> file = platform::AtomicFile::open(path, error);
  if (!file) raiseOsError(error);
  // What an earlier writer of the file left when it was killed.
  file->removeStaleTemporaries();
  // Written piece by piece as the text is produced. The commit comes last, so an exception on the
  // way leaves this function before anything is committed under the path.
  headless::writeCheckpoint(model.simulation().checkpointSource(), [&file](std::string_view chunk) { file->write(chunk); });
  if (!file->commit(error)) raiseOsError(error);
}

// A null image stands for failure and has two outcomes in Python: lack of memory becomes
// MemoryError, through std::bad_alloc, and any other kind a ValueError with the renderer's
// message.
QImage pictureOf(Model& model, int32_t zoom) {
  platform::Failure failure;
  const QImage image = picture::renderModel(model.simulation().getModel(), zoom, failure);
  if (image.isNull()) {
    if (failure.kind == platform::FailureKind::OutOfMemory) throw std::bad_alloc();
    throw py::value_error(failure.message);
  }
  return image;
}

py::array_t<uint8_t> rgb(Model& model, int32_t zoom) {
  const QImage image = pictureOf(model, zoom).convertToFormat(QImage::Format_RGB888);
  const py::ssize_t height = image.height(), width = image.width();
  py::array_t<uint8_t> out({height, width, py::ssize_t{3}});
  uint8_t* cells = out.mutable_data();
  // Copied row by row because QImage pads its scan lines to a multiple of 4 bytes, while the array
  // has no gaps: a picture 5 pixels wide has 15 bytes of colour in a line of 16.
  for (py::ssize_t y = 0; y < height; ++y)
    std::memcpy(cells + y * width * 3, image.constScanLine(static_cast<int>(y)), static_cast<size_t>(width) * 3);
  return out;
}

py::bytes png(Model& model, int32_t zoom) {
  const std::string bytes = picture::encodePng(pictureOf(model, zoom));
  // An empty result is how a failed encoding shows itself here.
  if (bytes.empty()) throw py::value_error("the image cannot be encoded as PNG");
  return py::bytes(bytes);
}

}  // namespace

// --- the Python class ------------------------------------------------------------------------

void bindModel(py::module_& module) {
  // Has to run before males() or females() can make an array. The member names given here become
  // the field names by which agents picks its columns.
  PYBIND11_NUMPY_DTYPE(headless::MaleState, x, y, menFin, menGam);
  PYBIND11_NUMPY_DTYPE(headless::FemaleState, x, y);
  module.attr("PARAMETERS") = parameterTable();
  module.attr("DEFAULT_SEED") = platform::kDefaultSeed;
  module.attr("DEFAULT_ZOOM") = picture::kDefaultZoom;
  // Bound without a ModelCall, so that it reports the thread's own control word and not the one
  // the model runs under.
  module.def("_x87_control_word", &platform::x87ControlWord,
             "The x87 control word of the calling thread (for tests of the model's arithmetic).");
  module.def("_set_x87_control_word", &platform::setX87ControlWord, py::arg("word"),
             "Sets the x87 control word of the calling thread (for tests of the model's arithmetic).");

  py::class_<Model>(module, "Model", R"(One run of the model, as finworld-batch runs it.

Model(seed=321654789, threads=0, **parameters): any of the model's
parameters by name (finworld.PARAMETERS lists them), the others at their
defaults. threads splits the
field update (0: the automatic choice); the results are the same for every
count. A parameter set the model refuses raises finworld.ModelError.)")
      .def(py::init(&makeModel), py::arg("seed") = platform::kDefaultSeed, py::arg("threads") = 0)
      .def_static("load", &loadModel, py::arg("path"), py::arg("threads") = 0,
                  "The run a checkpoint file (save, finworld-batch --checkpoint) holds, at its tick.")
      .def("step", [](Model& m, uint64_t n) { advance(m, n, false); }, py::arg("n") = 1,
           "Runs n more ticks (the GIL released; Ctrl-C stops at a tick boundary).")
      .def("run",
           [](Model& m, uint64_t ticks) {
             // Marks where this call's rows begin. After run(10) and step(5) there are 10 rows, so
             // run(3) returns rows 10 to 12 and stats() then has 13.
             const size_t first = m.statistics().size();
             advance(m, ticks, true);
             return statisticsFrame(std::vector<model::StatisticsRow>(m.statistics().begin() + static_cast<long>(first),
                                                                   m.statistics().end()));
           },
           py::arg("ticks"),
           "Runs that many more ticks, recording each tick's statistics; returns their rows (a DataFrame with "
           "the columns of finworld-batch --csv).")
      .def("stats", held(+[](Model& m) { return statisticsFrame(m.statistics()); }),
           "The statistics of every tick that run() has run, as finworld-batch --csv has them.")
      .def_property_readonly("tick", [](Model& m) { return m.simulation().getTicksRun(); }, "The ticks run.")
      .def_property_readonly("seed", [](Model& m) { return m.simulation().getRandomSource().generator.getSeed(); })
      .def_property_readonly("threads", &Model::threads)
      .def_property_readonly("parameters", held(&parameters), "Every parameter in force, by name.")
      .def_property_readonly(
          "field",
          [](const py::object& self) {
            // The property takes the Python object and not a Model&, because the view needs that
            // object as its base.
            return latticeView(self, self.cast<Model&>().simulation().getModel().getFinSpace()->getFinLattice()->data());
          },
          "The field lattice: a read-only int32 view of shape (worldYSize, worldXSize), [y, x].")
      .def_property_readonly(
          "display",
          [](const py::object& self) {
            return latticeView(self, self.cast<Model&>().simulation().getModel().getFinSpace()->getFinValues()->data());
          },
          "The display lattice (what the raster shows): a read-only int32 view like field.")
      .def("males", held(&males), "The males in list order: x, y, menFin, menGam.")
      .def("females", held(&females), "The females in list order: x, y.")
      .def("agents", held(&agents), "Every agent (males first, each kind in list order) as a DataFrame.")
      .def("state_text", held(&stateText),
           "The state file finworld-batch --state writes.")
      .def("save", held(&save), py::arg("path"), "Writes the checkpoint finworld-batch --checkpoint writes.")
      .def("rgb", held(&rgb), py::arg("zoom") = picture::kDefaultZoom,
           "The world's picture as an (H*zoom, W*zoom, 3) uint8 array.")
      .def("png", held(&png), py::arg("zoom") = picture::kDefaultZoom, "The PNG bytes finworld-batch --png writes.")
      .def("_repr_png_", [](Model& m) { return held(&png)(m, picture::kDefaultZoom); })
      .def("__repr__", [](Model& m) {
        // Width comes before height here, the reverse of the arrays' shape: a world 200 wide and
        // 100 high reads 200x100, and its field has shape (100, 200).
        const model::FinSpace* space = m.simulation().getModel().getFinSpace();
        return "<finworld.Model " + std::to_string(space->getSizeX()) + "x" + std::to_string(space->getSizeY()) +
               " seed " + std::to_string(m.simulation().getRandomSource().generator.getSeed()) + " at tick " +
               std::to_string(m.simulation().getTicksRun()) + ">";
      });
}

}  // namespace finpython
