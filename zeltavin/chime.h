// The timer's two chimes, beeper tones of its own: a short double beep when LAST MINUTE
// lights and a longer call at time-up.
#pragma once

void chime_last_minute();
void chime_time_up();
