// What a program does with each lamp number it switches: the list a person making a
// panel for that program fills in. Each program builds its list from its own tables
// (zeltavin/lamp_catalogue.h, morvisk/lamp_catalogue.h), so the list cannot drift from
// what the program does.
#pragma once

#include <cstdint>
#include <string>

struct CataloguedLamp {
    std::int16_t number;
    std::string name;     // short, as a panel would label it ("INTERNAL", "digit 1 segment a")
    std::string meaning;  // when the program lights it
};
