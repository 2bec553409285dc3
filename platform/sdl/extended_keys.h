// Keys that give no character (arrows, function keys, the editing block) reach getch
// as two codes, 0 and then the key's scan code, the convention of the C console library.
#pragma once

#include <SDL.h>

namespace pc98 {

// The scan code that follows the 0, or 0 for a key that has none (modifiers, the lock
// keys, keys that give a character). The code is the same whatever modifiers are held.
int extended_key_code(const SDL_Keysym& key);

}  // namespace pc98
