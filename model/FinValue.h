#pragma once
// The type in which a field value is handed out and computed with. The
// lattices store signed 32-bit integers; reading converts exactly.
namespace model {
using FinValue = double;
}
