#include "scene/resources.h"

#include <QtGlobal>

// The resources live in a static library; naming their initialiser here
// keeps the linker from dropping them.
static void InitGameResources() {
    Q_INIT_RESOURCE(kvirlan);
}

namespace kvirlan {

void RegisterGameResources() {
    static const bool Registered = (InitGameResources(), true);
    (void)Registered;
}

} // namespace kvirlan
