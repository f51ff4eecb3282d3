// Time of one password check at today's cost: what every login and password change costs,
// and what every guess costs someone who has a copy of the database file.
#include "engine/accounts/accounts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString stored = hashPassword(QStringLiteral("temp4729"));
    std::vector<qint64> times;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = verifyPassword(QStringLiteral("temp4729"), stored);
        times.push_back(timer.elapsed());
        if (!ok)
            return 1;
    }
    std::sort(times.begin(), times.end());
    const PasswordCost cost = passwordCost();
    out << "Argon2id, " << cost.passes << " passes over " << (cost.memoryBytes >> 20) << " MiB, one check: median "
        << times[times.size() / 2] << " ms, min " << times.front() << " ms, max " << times.back() << " ms\n";
    return 0;
}
