#pragma once
// The words of --slurm-args, split the way a user expects a shell to split
// them but without a shell: blanks separate words; '...' keeps everything
// literally; "..." keeps everything but \" and \\, which stand for " and \;
// a backslash outside quotes takes the next character literally. Nothing is
// expanded ($, `, *, ~ are plain characters), so no word can run a command.
//
//   splitArguments("--partition=short --comment='two words'")
//     == {"--partition=short", "--comment=two words"}
#include <string>
#include <string_view>
#include <vector>

#include "experiment/Design.h"

namespace experiment {

Reading<std::vector<std::string>> splitArguments(std::string_view text);

}  // namespace experiment
