// gendemo <schema.json> <out.sql>: writes the demo script for a schema.

#include "tools/demoscript.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

// Exit code 1 stands for wrong usage or a bad schema file, 2 for a failed write.
int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: gendemo <schema.json> <out.sql>\n");
        return 1;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "gendemo: cannot read %s\n", argv[1]);
        return 1;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(in.readAll(), &error);
    // One test catches both broken JSON, which gives a null document, and valid JSON that is an
    // array.
    if (!doc.isObject()) {
        std::fprintf(stderr, "gendemo: %s is not a JSON object: %s\n", argv[1], qPrintable(error.errorString()));
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    // Built before the output is opened, so a bad schema never truncates an existing script.
    const QByteArray script = demoScript(doc.object());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(script) != script.size()) {
        std::fprintf(stderr, "gendemo: cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
