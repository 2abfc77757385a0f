#include "python/Frames.h"

#include <charconv>
#include <cstdint>
#include <string_view>

namespace py = pybind11;

namespace finpython {

py::object dataFrame(const Columns& columns) {
  py::dict data;
  for (const auto& [name, values] : columns) data[py::str(name)] = values;
  py::list order;
  for (const auto& column : columns) order.append(py::str(column.first));
  return py::module_::import("pandas").attr("DataFrame")(data, py::arg("columns") = order);
}

namespace {

std::vector<std::string> headerNames() {
  std::vector<std::string> names;
  const std::string header = batch::csvHeader();
  std::string_view rest(header);
  if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
  while (true) {
    const size_t comma = rest.find(',');
    names.emplace_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return names;
}

}  // namespace

// Each row is the CSV writer's own text read back, so the frame holds what
// the file holds, field for field.
py::object statisticsFrame(const std::vector<batch::TickRecord>& records) {
  static const std::vector<std::string> names = headerNames();
  std::vector<py::array_t<int64_t>> arrays;
  std::vector<int64_t*> cells;
  for (size_t c = 0; c < names.size(); ++c) {
    arrays.emplace_back(static_cast<py::ssize_t>(records.size()));
    cells.push_back(arrays.back().mutable_data());
  }
  for (size_t r = 0; r < records.size(); ++r) {
    const std::string row = batch::csvRow(records[r]);
    const char* at = row.data();
    const char* end = row.data() + row.size();
    for (size_t c = 0; c < names.size(); ++c) {
      const auto [next, problem] = std::from_chars(at, end, cells[c][r]);
      if (problem != std::errc()) throw std::logic_error("a statistics row that is not whole numbers: " + row);
      at = next + 1;
    }
  }
  Columns columns;
  for (size_t c = 0; c < names.size(); ++c) columns.emplace_back(names[c], std::move(arrays[c]));
  return dataFrame(columns);
}

}  // namespace finpython
