// The lamps each program switches, from the programs' own lamp catalogues.
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "programs/program_catalogues.h"
#include "studio/json_text.h"

extern "C" {

// The lamps of `program` (one of programs/program_list.h) as [{number, name, meaning}],
// or an empty list for another name.
EMSCRIPTEN_KEEPALIVE const char* studio_program_lamps(const char* program) {
    static std::string answer;
    const programs::CataloguedProgram* catalogued = programs::catalogued(program);
    const std::vector<CataloguedLamp> lamps = catalogued ? catalogued->lamps() : std::vector<CataloguedLamp>();
    json::Text out;
    out.open_array();
    for (const CataloguedLamp& lamp : lamps) {
        out.open_object().key("number").number(lamp.number).key("name").string(lamp.name);
        out.key("meaning").string(lamp.meaning).close_object();
    }
    out.close_array();
    answer = out.take();
    return answer.c_str();
}

}  // extern "C"
