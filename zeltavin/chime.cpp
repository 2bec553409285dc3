// The chimes' notes, at the 2 kHz of the machine's own beeper and an octave below it.
#include "zeltavin/chime.h"

#include <iterator>

#include "platform/beeper.h"

namespace {

constexpr BeeperNote kLastMinute[] = {{2000, 80}, {0, 70}, {2000, 80}};
constexpr BeeperNote kTimeUp[] = {{2000, 150}, {0, 100}, {2000, 150}, {0, 100},
                                  {2000, 150}, {0, 100}, {1000, 700}};

}  // namespace

void chime_last_minute() { beeper_play("last minute", kLastMinute, std::size(kLastMinute)); }
void chime_time_up() { beeper_play("time up", kTimeUp, std::size(kTimeUp)); }
