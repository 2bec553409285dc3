// Scan codes of the keys that give no character. Shift, Ctrl and Alt do not change them:
// the console library's own shifted codes include lower-case letters (Alt+F2 would read
// as i), which the timer panel would take for its keys.
#include "extended_keys.h"

namespace pc98 {
namespace {

struct ExtendedKey {
    SDL_Keycode sym;
    int code;
};

constexpr ExtendedKey kKeys[] = {
    {SDLK_F1, 59},      {SDLK_F2, 60},      {SDLK_F3, 61},     {SDLK_F4, 62},      {SDLK_F5, 63},
    {SDLK_F6, 64},      {SDLK_F7, 65},      {SDLK_F8, 66},     {SDLK_F9, 67},      {SDLK_F10, 68},
    {SDLK_F12, 134},    {SDLK_HOME, 71},    {SDLK_UP, 72},     {SDLK_PAGEUP, 73},  {SDLK_LEFT, 75},
    {SDLK_RIGHT, 77},   {SDLK_END, 79},     {SDLK_DOWN, 80},   {SDLK_PAGEDOWN, 81}, {SDLK_INSERT, 82},
    {SDLK_DELETE, 83},
};

// With Num Lock off the keypad is a second set of arrows and editing keys.
constexpr ExtendedKey kKeypad[] = {
    {SDLK_KP_7, 71}, {SDLK_KP_8, 72}, {SDLK_KP_9, 73}, {SDLK_KP_4, 75},      {SDLK_KP_6, 77},
    {SDLK_KP_1, 79}, {SDLK_KP_2, 80}, {SDLK_KP_3, 81}, {SDLK_KP_0, 82},      {SDLK_KP_PERIOD, 83},
};

}  // namespace

int extended_key_code(const SDL_Keysym& key) {
    for (const auto& k : kKeys)
        if (k.sym == key.sym) return k.code;
    if (key.mod & KMOD_NUM) return 0;  // the keypad types digits, as text input
    for (const auto& k : kKeypad)
        if (k.sym == key.sym) return k.code;
    return 0;
}

}  // namespace pc98
