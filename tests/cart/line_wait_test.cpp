// A small cartridge of our own (line_wait.s) that waits for scan lines by polling
// the HV counter's even byte after it has taken a TRAP, run headless by the
// program itself.
#include <fstream>
#include "tests/cart/cart_run.h"

namespace {

TEST(LineWaitCart, PollingTheLineAfterATrapSeesLines100And224)
{
    std::string script = temp_path("line_wait.txt");
    {
        std::ofstream out(script);
        out << "# both waits end within the first frame\n3 close\n";
    }
    std::string shot = temp_path("line_wait.png");
    std::remove(shot.c_str());
    ASSERT_TRUE(run_vorne(std::string("--cart \"") + VORNE_LINE_WAIT_CART + "\" --input \"" + script +
                          "\" --screenshot \"" + shot + "\""));
    Picture p;
    ASSERT_TRUE(read_picture(shot, &p)) << shot;
    // The backdrop turns green only after both waits; it stays blue while the
    // program still polls, red if the TRAP never returned.
    for (int y : {8, 120, 231}) {
        const uint8_t* px = p.at(160, y);
        EXPECT_EQ(int(px[0]), 0) << "row " << y;
        EXPECT_EQ(int(px[1]), 255) << "row " << y;
        EXPECT_EQ(int(px[2]), 0) << "row " << y;
    }
    std::remove(script.c_str());
    std::remove(shot.c_str());
}

}
