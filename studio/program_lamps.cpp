// The lamps each program switches, from the programs' own lamp catalogues.
#include <emscripten/emscripten.h>

#include <cstring>
#include <string>
#include <vector>

#include "morvisk/lamp_catalogue.h"
#include "studio/json_text.h"
#include "zeltavin/lamp_catalogue.h"

extern "C" {

// The lamps of `program` ("zeltavin" or "morvisk") as [{number, name, meaning}], or an
// empty list for another name.
EMSCRIPTEN_KEEPALIVE const char* studio_program_lamps(const char* program) {
    static std::string answer;
    std::vector<CataloguedLamp> lamps;
    if (std::strcmp(program, "zeltavin") == 0) lamps = timer_lamp_catalogue();
    if (std::strcmp(program, "morvisk") == 0) lamps = sequence_lamp_catalogue();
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
