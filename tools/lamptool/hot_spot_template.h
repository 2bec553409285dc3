// `lamptool template PROGRAM`: a hot-spot file listing every lamp the program switches,
// for a person to fill in with seed positions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lamptool {

// The template's text for `program`, or nothing for a name that is not one of ours
// (programs/program_list.h).
// Each lamp is a line "NUMBER x y  NAME: MEANING"; until x and y are replaced by a
// position the line is not three numbers, so the programs skip it and 'lamptool check'
// lists it. The lines starting with '#' are comments.
std::optional<std::string> hot_spot_template(std::string_view program);

}  // namespace lamptool
