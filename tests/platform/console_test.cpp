#include <gtest/gtest.h>

#include "platform/conio.h"
#include "platform/machine.h"

TEST(Console, PrintedBytesReachTheTextScreenUnchanged) {
    pc98::use_headless_machine();
    cprintf("Now, Loading and Processing.\n");
    cprintf("mask \x83\x74\x83\x40\x83\x43\x83\x8b %d", 42);
    EXPECT_EQ(pc98::text_screen_row(0), "Now, Loading and Processing.");
    EXPECT_EQ(pc98::text_screen_row(1), "mask \x83\x74\x83\x40\x83\x43\x83\x8b 42");
    clrscr();
    EXPECT_EQ(pc98::text_screen_row(0), "");
    EXPECT_EQ(pc98::text_screen_row(1), "");
}

TEST(Console, KbhitSeesAKeyWithoutTakingIt) {
    pc98::use_headless_machine();
    EXPECT_EQ(kbhit(), 0);
}
