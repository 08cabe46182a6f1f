#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The user nobody, and its group nogroup.
constexpr unsigned kNobody = 65534;

// Runs the body in a forked child that has dropped to an unprivileged user (when started as root),
// so that file permissions apply to it; the result is the child's exit code, or -1 when it died. The
// user, nobody unless another number is given, has the group of the same number and is a member of
// the given groups besides.
int RunUnprivileged(const std::function<int()>& body, const std::vector<unsigned>& groups = {},
                    unsigned user = kNobody);
// The same, without waiting: the child's process id. The child exits with the body's result.
int StartUnprivileged(const std::function<int()>& body, const std::vector<unsigned>& groups = {},
                      unsigned user = kNobody);

// Runs a program as an unprivileged user (when started as root) and returns its exit code, or -1.
// The program is copied into a folder of the caller's first, so that the user can reach it.
int RunProgramUnprivileged(const QString& program, const QStringList& arguments, const QString& folder);
