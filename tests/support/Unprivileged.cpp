/*
 * Runs code or a program as another user. Two fork-based helpers drop root in the child before
 * running a body, and a QProcess-based one drops it in the child just before exec. When the
 * process is not root, nothing is changed.
 */
#include "Unprivileged.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a child that is about to run as the unprivileged user: drops root, keeping only the given
// supplementary groups; exits with 125 when that fails. Nothing to do when not run as root.
void DropPrivileges(const std::vector<gid_t>& groups, unsigned user)
{
    // The groups are set while still root and the user last, because after setuid the process can
    // no longer change its groups.
    if (::geteuid() == 0 &&
        (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
        ::_exit(125);
}

} // namespace

int StartUnprivileged(const std::function<int()>& body, const std::vector<unsigned>& groups, unsigned user)
{
    // Converted to gid_t for setgroups.
    const std::vector<gid_t> supplementary(groups.begin(), groups.end());
    const pid_t child = ::fork();
    if (child == 0) {
        DropPrivileges(supplementary, user);
        // 126 remains when the body throws, which tells it apart from 125, a failed drop. _exit
        // then ends the child without running exit handlers or static destructors.
        int code = 126;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return child;
}

int RunUnprivileged(const std::function<int()>& body, const std::vector<unsigned>& groups, unsigned user)
{
    const pid_t child = StartUnprivileged(body, groups, user);
    int status = 0;
    // -1 covers a failed fork, a failed wait and a child killed by a signal.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int RunProgramUnprivileged(const QString& program, const QStringList& arguments, const QString& folder)
{
    const QString copy = folder + "/" + QFileInfo(program).fileName();
    // Any earlier copy is removed first, because QFile::copy does not overwrite an existing file.
    QFile::remove(copy);
    if (!QFile::copy(program, copy))
        return -1;
    QProcess process;
    process.setProgram(copy);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // The modifier runs in the child after fork and before exec, dropping to nobody with no
    // supplementary groups.
    process.setChildProcessModifier([] { DropPrivileges({}, kNobody); });
    process.start();
    // A run longer than 60 seconds or a crash gives -1.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}
