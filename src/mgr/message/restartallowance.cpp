/*
 * Keeps the time of the last restart in the settings, so that admit can compare against it across
 * processes. The check and the write happen in one call.
 */
#include "restartallowance.h"

#include "utility/durations.h"
#include "utility/possibleidutil.h"

#include <QString>
#include <QVariant>

namespace {

const char kLastRestartKey[] = "ClassOrderGate.last.restart.ms";

} // namespace

bool RestartAllowance::admit(qint64 nowMs)
{
    const QString key = QLatin1String(kLastRestartKey);
    bool ok = false;
    const qint64 last = PossibleIdUtil::getSetting(key).toLongLong(&ok);
    // An absent or unreadable setting (ok false), or a last time after nowMs, admits.
    if (ok && last <= nowMs && nowMs - last < Durations::ms(kIntervalMs))
        return false;
    PossibleIdUtil::setSetting(key, nowMs);
    return true;
}

void RestartAllowance::forgetForTests()
{
    PossibleIdUtil::setSetting(QLatin1String(kLastRestartKey), QVariant());
}
