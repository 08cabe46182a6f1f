#include "Unprivileged.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr gid_t kNobody = 65534; // the user nobody and the group nogroup

// In a child that is about to run as the unprivileged user: drops root, keeping only the given
// supplementary groups; exits with 125 when that fails. Nothing to do when not run as root.
void DropPrivileges(const std::vector<gid_t>& groups)
{
    if (::geteuid() == 0 &&
        (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
        ::_exit(125);
}

} // namespace

int RunUnprivileged(const std::function<int()>& body, const std::vector<unsigned>& groups)
{
    const std::vector<gid_t> supplementary(groups.begin(), groups.end());
    const pid_t child = ::fork();
    if (child == 0) {
        DropPrivileges(supplementary);
        int code = 126;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int RunProgramUnprivileged(const QString& program, const QStringList& arguments, const QString& folder)
{
    const QString copy = folder + "/" + QFileInfo(program).fileName();
    QFile::remove(copy);
    if (!QFile::copy(program, copy))
        return -1;
    QProcess process;
    process.setProgram(copy);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setChildProcessModifier([] { DropPrivileges({}); });
    process.start();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}
