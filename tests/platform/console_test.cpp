/*
 * Checks console printing against the text screen's rows, and key polling against the machine's
 * key queue. Each test first switches to the headless machine, so no real screen or keyboard is
 * involved.
 */
#include <gtest/gtest.h>

#include "platform/conio.h"
#include "machine_state.h"
#include "platform/machine.h"

TEST(Console, PrintedBytesReachTheTextScreenUnchanged) {
    pc98::use_headless_machine();
    cprintf("Now, Loading and Processing.\n");
    cprintf("mask \x83\x74\x83\x40\x83\x43\x83\x8b %d", 42);
    EXPECT_EQ(pc98::text_screen_row(0), "Now, Loading and Processing.");
    // The first call's newline moved output to row 1 and is not part of row 0's text.
    EXPECT_EQ(pc98::text_screen_row(1), "mask \x83\x74\x83\x40\x83\x43\x83\x8b 42");
    clrscr();
    EXPECT_EQ(pc98::text_screen_row(0), "");
    EXPECT_EQ(pc98::text_screen_row(1), "");
}

TEST(Console, KbhitSeesAKeyWithoutTakingIt) {
    pc98::use_headless_machine();
    EXPECT_EQ(kbhit(), 0);
    pc98::Machine::get().push_key('a');
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(kbhit(), 1) << "a second look still sees the key";
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(kbhit(), 0) << "getch took the key";
}
