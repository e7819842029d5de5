#include "shell/start_up.h"

#include "vexa_application.h"

#include <QColor>
#include <QQuickWindow>

namespace vexa {

bool startApplication(const ApplicationHost &host)
{
    if (!host.window)
        return false;
    host.window->setColor(Qt::black);
    return true;
}

} // namespace vexa
