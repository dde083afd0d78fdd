// A drawing module whose entry makes no painter, as a broken build of the
// real one might: the tool must tell it rather than call through nothing.
#include "cli/picture.h"

extern "C" __attribute__((visibility("default"))) kvirlan::TPicturePainter*
KvirlanMakePicturePainter() {
    return nullptr;
}
