// The lamp-sequence program: shows its scene, waits for a key, plays the 50 steps at
// 50 ms intervals, waits for a second key and ends.
#include "lcdisp/lcdisp.h"
#include "morvisk/room_status.h"
#include "morvisk/sequence.h"
#include "platform/command_line.h"
#include "platform/conio.h"

namespace {

constexpr const char* kUsage =
    "usage: morvisk\n"
    "The lamp-sequence panel; its scene (morvisk.mag, morvisk.hsp) is read from the current\n"
    "folder (lamp-panel morvisk starts it with the installed one). A key starts the show,\n"
    "a key after it ends the program; F11 switches full screen.\n"
    "The window and the machine are set with PC98_* variables: see morvisk(1).\n";

}  // namespace

int main(int argc, char** argv) {
    if (int status = pc98::answer_help_or_version(argc, argv, "morvisk", kUsage); status >= 0) return status;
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
