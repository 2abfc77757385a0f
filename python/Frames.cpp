/*
 * Turns rows of tick statistics into a pandas DataFrame, copying each statistic into a typed NumPy
 * array that dataFrame hands on under its name. Python objects are made throughout, so the caller
 * must hold the GIL.
 */
#include "python/Frames.h"

#include <cstdint>
#include <string_view>

namespace py = pybind11;

namespace finpython {

py::object dataFrame(const Columns& columns) {
  py::dict data;
  for (const auto& [name, values] : columns) data[py::str(name)] = values;
  // Column names must differ: the dict keeps one value per name, while this list fixes the order.
  py::list order;
  for (const auto& column : columns) order.append(py::str(column.first));
  return py::module_::import("pandas").attr("DataFrame")(data, py::arg("columns") = order);
}

namespace {

// T has to match the type the statistic is stored under, so statisticsFrame picks it from the
// table.
template <class T>
py::array_t<T> column(const std::vector<model::StatisticsRow>& rows, size_t statistic) {
  py::array_t<T> out(static_cast<py::ssize_t>(rows.size()));
  T* cells = out.mutable_data();
  for (size_t r = 0; r < rows.size(); ++r) cells[r] = std::get<T>(rows[r].values[statistic]);
  return out;
}

}  // namespace

py::object statisticsFrame(const std::vector<model::StatisticsRow>& rows) {
  py::array_t<int64_t> ticks(static_cast<py::ssize_t>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) ticks.mutable_data()[r] = static_cast<int64_t>(rows[r].tick);
  Columns columns{{"tick", ticks}};
  for (size_t i = 0; i < model::kTickStatisticCount; ++i) {
    const model::TickStatistic& statistic = model::kTickStatistics[i];
    columns.emplace_back(std::string(statistic.name), statistic.type == model::StatisticType::Integer
                                                          ? py::object(column<int64_t>(rows, i))
                                                          : py::object(column<double>(rows, i)));
  }
  return dataFrame(columns);
}

}  // namespace finpython
