#include "program_icon.h"

#include "kv512-monitor.xpm"

QPixmap ProgramPixmap()
{
    return QPixmap(kv512_monitor_xpm);
}

QIcon ProgramIcon()
{
    return QIcon(ProgramPixmap());
}
