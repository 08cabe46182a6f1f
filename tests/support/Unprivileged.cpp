#include "Unprivileged.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

int RunUnprivileged(const std::function<int()>& body, const std::vector<unsigned>& groups)
{
    const std::vector<gid_t> supplementary(groups.begin(), groups.end());
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgroups(supplementary.size(), supplementary.data()) != 0 ||
                                 ::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0))
            ::_exit(125);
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
    process.setChildProcessModifier([] {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0))
            ::_exit(125);
    });
    process.start();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}
