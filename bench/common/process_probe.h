#pragma once

// Processor time and memory of processes as /proc reports them, so that a
// benchmark can set our process beside command-line players on the same
// footing: a player's time includes every process it started, our time
// leaves out threads that only serve the benchmark.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>

#include <unistd.h>

namespace vexa::bench {

namespace detail {

// The fields of a /proc stat file after the command name, which may itself
// hold spaces and parentheses: index 0 is the state (field 3 of the file).
inline QList<QByteArray> statFields(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    const qsizetype end = text.lastIndexOf(')');
    if (end < 0)
        return {};
    return text.mid(end + 2).trimmed().split(' ');
}

inline double ticksToSeconds(double ticks)
{
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// utime + stime, and with children also cutime + cstime (children that
// ended and were reaped).
inline double statCpuSeconds(const QList<QByteArray> &fields, bool reapedChildren)
{
    double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    if (reapedChildren)
        ticks += fields.value(13).toDouble() + fields.value(14).toDouble();
    return ticksToSeconds(ticks);
}

inline QByteArray statusField(const QString &path, const QByteArray &name)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0);
    return {};
}

} // namespace detail

// Every live process below pid, children first found, at any depth.
inline QList<qint64> descendants(qint64 pid)
{
    QHash<qint64, QList<qint64>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 id = entry.toLongLong(&number);
        if (!number)
            continue;
        const QList<QByteArray> fields
            = detail::statFields(QStringLiteral("/proc/%1/stat").arg(id));
        if (fields.size() > 1)
            children[fields[1].toLongLong()].append(id);
    }
    QList<qint64> found;
    QList<qint64> pending{ pid };
    while (!pending.isEmpty()) {
        const QList<qint64> below = children.value(pending.takeFirst());
        found += below;
        pending += below;
    }
    return found;
}

// Processor seconds of pid (every thread), of every process it started that
// still runs and of those that ended and were reaped.
inline double processTreeCpuSeconds(qint64 pid)
{
    double total = detail::statCpuSeconds(
        detail::statFields(QStringLiteral("/proc/%1/stat").arg(pid)), true);
    for (qint64 child : descendants(pid))
        total += detail::statCpuSeconds(
            detail::statFields(QStringLiteral("/proc/%1/stat").arg(child)), true);
    return total;
}

// Processor seconds of this process (every thread, no children).
inline double selfCpuSeconds()
{
    return detail::statCpuSeconds(detail::statFields(QStringLiteral("/proc/self/stat")), false);
}

// Processor seconds of one thread of this process, by its kernel id.
inline double threadCpuSeconds(qint64 tid)
{
    return detail::statCpuSeconds(
        detail::statFields(QStringLiteral("/proc/self/task/%1/stat").arg(tid)), false);
}

// Resident memory in MiB; 0 means this process.
inline double residentMiB(qint64 pid = 0)
{
    const QString path
        = pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status");
    return detail::statusField(path, "VmRSS:").toDouble() / 1024.0;
}

// Proportional memory in MiB (shared pages divided among the processes
// that map them): several players of one program share their libraries,
// which resident memory would count once per player.
inline double proportionalMiB(qint64 pid = 0)
{
    const QString path = pid ? QStringLiteral("/proc/%1/smaps_rollup").arg(pid)
                             : QStringLiteral("/proc/self/smaps_rollup");
    return detail::statusField(path, "Pss:").toDouble() / 1024.0;
}

// Resident and proportional memory of pid and every process below it.
inline double processTreeResidentMiB(qint64 pid)
{
    double total = residentMiB(pid);
    for (qint64 child : descendants(pid))
        total += residentMiB(child);
    return total;
}

inline double processTreeProportionalMiB(qint64 pid)
{
    double total = proportionalMiB(pid);
    for (qint64 child : descendants(pid))
        total += proportionalMiB(child);
    return total;
}

} // namespace vexa::bench
