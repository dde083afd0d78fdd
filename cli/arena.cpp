// kvirlan-arena: the game engine without a window.
//
// It replays a game exactly (run), tells it instruction by instruction
// (trace), shows it in the terminal (show), plays thousands of tournament
// rounds to see which program is really stronger (tournament), ranks a whole
// set of programs pair by pair (hill), tells a program's author why a
// process would stall (check), draws the window picture, or a picture
// after every few cycles, into PNG files (render), and breeds programs that
// beat a set of opponents (evolve). Its output and exit
// statuses are fixed in docs/arena.md. The commands are the table in
// cli/commands.cpp; this program gives them the window's drawing where it
// is built with it, as a module loaded only when a command draws.
#include "cli/dispatch.h"

#ifdef KVIRLAN_ARENA_RENDER
#include "cli/picturemodule.h"
#endif

int main(int argc, char** argv) {
    kvirlan::TToolParts Parts;
#ifdef KVIRLAN_ARENA_RENDER
    Parts.MakePictureWriter = kvirlan::LoadPictureWriter;
#endif
    return kvirlan::ArenaMain(argc, argv, Parts);
}
