# Writes what programs.cmake's list gives the code: two C++ headers under
# generated/programs/ (the targets lamppanel_program_list and lamppanel_program_catalogues
# put them on the include path) and programs.js. Each file is written only when its text
# changes, so configuring again rebuilds nothing.
set(LAMPPANEL_PROGRAMS_GENERATED ${PROJECT_BINARY_DIR}/generated)

# `text` as a C++ or JS string literal's inside.
function(lamppanel_quoted out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "'" "\\'" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(lamppanel_write_generated path text)
  file(CONFIGURE OUTPUT ${path} CONTENT "${text}" @ONLY)
endfunction()

list(LENGTH LAMPPANEL_PROGRAMS program_count)
# "a or b", "a, b or c": how the messages name the programs.
set(LAMPPANEL_PROGRAM_NAMES_TEXT)
set(index 0)
foreach(program ${LAMPPANEL_PROGRAMS})
  math(EXPR index "${index} + 1")
  if(index EQUAL 1)
    set(LAMPPANEL_PROGRAM_NAMES_TEXT ${program})
  elseif(index EQUAL program_count)
    string(APPEND LAMPPANEL_PROGRAM_NAMES_TEXT " or ${program}")
  else()
    string(APPEND LAMPPANEL_PROGRAM_NAMES_TEXT ", ${program}")
  endif()
endforeach()

string(REPLACE ";" "|" program_choice "${LAMPPANEL_PROGRAMS}")
set(generated_by "// Written by programs.cmake from its list of programs: edit the list, not this file.\n")
set(list_rows)
set(name_rows)
set(catalogue_includes)
set(catalogue_rows)
set(js_rows)
foreach(program ${LAMPPANEL_PROGRAMS})
  foreach(field TITLE SHORT OPTIONS ABOUT NOTE)
    lamppanel_quoted(${field} "${LAMPPANEL_PROGRAM_${program}_${field}}")
  endforeach()
  string(APPEND list_rows "    {\"${program}\", \"${TITLE}\", \"${OPTIONS}\"},\n")
  list(APPEND name_rows "\"${program}\"")
  string(APPEND catalogue_includes "#include \"${program}/lamp_catalogue.h\"\n")
  string(APPEND catalogue_rows
    "    {\"${program}\", &${LAMPPANEL_PROGRAM_${program}_CATALOGUE}, \"${ABOUT}\", \"${NOTE}\"},\n")
  string(APPEND js_rows "    { name: '${program}', title: '${TITLE}', short: '${SHORT}' },\n")
endforeach()
lamppanel_quoted(names_text "${LAMPPANEL_PROGRAM_NAMES_TEXT}")
list(JOIN name_rows ", " name_rows)

lamppanel_write_generated(${LAMPPANEL_PROGRAMS_GENERATED}/programs/program_list.h
"${generated_by}\
// The programs the project builds, in the order every list offers them.
#pragma once

#include <array>
#include <string_view>

namespace programs {

struct Program {
    std::string_view name;     // its command, its folder and its scene's base
    std::string_view title;    // what it is, in a few words
    std::string_view options;  // its own options as a usage line shows them, or empty
};

inline constexpr std::array<Program, ${program_count}> kPrograms{{
${list_rows}}};

inline constexpr std::array<std::string_view, ${program_count}> kNames{${name_rows}};

// The names as a usage line offers them, for string literals.
#define LAMPPANEL_PROGRAM_CHOICE \"${program_choice}\"

// The names as messages give them: \"${names_text}\".
inline constexpr std::string_view kNamesText = \"${names_text}\";

constexpr bool known(std::string_view name) {
    for (const Program& program : kPrograms)
        if (program.name == name) return true;
    return false;
}

}  // namespace programs
")

lamppanel_write_generated(${LAMPPANEL_PROGRAMS_GENERATED}/programs/program_catalogues.h
"${generated_by}\
// Each program's lamp catalogue, and the words of its hot-spot template.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include \"lcdisp/lamp_catalogue.h\"
${catalogue_includes}
namespace programs {

struct CataloguedProgram {
    std::string_view name;
    std::vector<CataloguedLamp> (*lamps)();
    std::string_view about;  // the template's first line, after \"# NAME.hsp: \"
    std::string_view note;   // a line of the template after its how-to, or empty
};

inline constexpr std::array<CataloguedProgram, ${program_count}> kCatalogued{{
${catalogue_rows}}};

// The program called `name`, or nullptr.
constexpr const CataloguedProgram* catalogued(std::string_view name) {
    for (const CataloguedProgram& program : kCatalogued)
        if (program.name == name) return &program;
    return nullptr;
}

}  // namespace programs
")

lamppanel_write_generated(${LAMPPANEL_PROGRAMS_GENERATED}/programs.js
"${generated_by}\
// The programs, for the page, the studio and the room's remote: lampPrograms.list in
// the order they are offered (the first is the default), .names, and .namesText as
// messages give them.
'use strict';

(function (scope) {
  const list = Object.freeze([
${js_rows}  ]);
  scope.lampPrograms = Object.freeze({ list, names: list.map((program) => program.name), namesText: '${names_text}' });
})(self);
")

# The names only: for the launcher, which links none of the programs.
add_library(lamppanel_program_list INTERFACE)
target_include_directories(lamppanel_program_list INTERFACE ${LAMPPANEL_PROGRAMS_GENERATED})
# The catalogues: the names and every program's catalogue library.
add_library(lamppanel_program_catalogues INTERFACE)
set(catalogue_libraries)
foreach(program ${LAMPPANEL_PROGRAMS})
  list(APPEND catalogue_libraries ${LAMPPANEL_PROGRAM_${program}_LIBRARY})
endforeach()
target_link_libraries(lamppanel_program_catalogues INTERFACE lamppanel_program_list ${catalogue_libraries})
