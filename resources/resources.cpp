#include "resources/resources.h"

#include <QtCore/QtGlobal>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initAll()
{
    Q_INIT_RESOURCE(velnori);
    Q_INIT_RESOURCE(qz);
    Q_INIT_RESOURCE(nfe);
    Q_INIT_RESOURCE(reports);
    // One line per further .qrc file of this folder.
}

void VelnoriInitResources()
{
    static std::once_flag once;
    std::call_once(once, initAll);
}
