// pc98timer(): the program's view of the interval timer.
#include "platform/pc98timer.h"

#include "machine_state.h"

TimerCallback pc98timer(int count, TimerCallback callback) {
    return pc98::Machine::get().timer().arm(count, callback);
}
