// The lamp-sequence program: shows its scene, waits for a key, plays the 50 steps at
// 50 ms intervals, waits for a second key and ends.
#include "lcdisp/lcdisp.h"
#include "morvisk/room_status.h"
#include "morvisk/sequence.h"
#include "platform/conio.h"

int main() {
    clrscr();
    // The chain is kept for the whole run and released by the end of the program; held
    // in a static so that it stays reachable until then, also after main returns.
    static MaskInfo* chain = Mask("morvisk");
    if (chain == nullptr) return 1;
    cprintf("hit any key \n");
    publish_room_status(ShowStage::waiting, 0);
    getch();
    clrscr();
    for (int i = 0; i < kSequenceSteps; ++i) {
        delay(50);
        MaskOnOffSequence(chain, i);
        publish_room_status(i + 1 < kSequenceSteps ? ShowStage::playing : ShowStage::done, i + 1);
    }
    getch();
    Terminate();
    return 0;
}
