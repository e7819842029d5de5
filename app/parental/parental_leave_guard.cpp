/*
 * Counts the guards active in the whole process and times the gap since the last one let go;
 * excuses() answers from that shared count and timer.
 */
#include "parental/parental_leave_guard.h"

#include <QElapsedTimer>

namespace vexa {

namespace {

int s_held = 0;
int s_graceMs = ParentalLeaveGuard::kDefaultGraceMs;

QElapsedTimer &sinceRelease()
{
    static QElapsedTimer timer;
    return timer;
}

} // namespace

ParentalLeaveGuard::ParentalLeaveGuard(QObject *parent)
    : QObject(parent)
{
    setActive(true);
}

ParentalLeaveGuard::~ParentalLeaveGuard()
{
    setActive(false);
}

void ParentalLeaveGuard::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    if (active) {
        ++s_held;
    } else if (--s_held == 0) {
        sinceRelease().start();
    }
    Q_EMIT activeChanged();
}

bool ParentalLeaveGuard::excuses()
{
    if (s_held > 0)
        return true;
    // The timer is invalid until a first release. With the default grace, 2999 ms after a release
    // still counts and 3000 ms does not.
    return sinceRelease().isValid() && sinceRelease().elapsed() < s_graceMs;
}

void ParentalLeaveGuard::setGraceMs(int ms)
{
    s_graceMs = ms;
}

} // namespace vexa
