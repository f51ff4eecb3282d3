// Workbooks land in the folder asked for, whatever its name: Chinese names with spaces, a workbook written over
// an older one, and (on Windows) folders whose short names are shared with a sibling, as Wine's hashed short
// names can be. Nothing of the writing is left behind.
#include "engine/output/xlsxoutput.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const QStringList kHeaders = {QStringLiteral("单号"), QStringLiteral("金额")};

bool writeOne(const QString &path)
{
    return writeXlsxFileFrom(path, kHeaders, tableSource({{QStringLiteral("NO001"), QStringLiteral("128.50")}}), {});
}

// What a workbook starts with: a zip file's first entry.
bool isWorkbook(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("PK\x03\x04", 4) && file.size() > 1000;
}

// Every file below root, relative to it.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

#ifdef Q_OS_WIN
QString shortNameOf(const QString &path)
{
    wchar_t name[MAX_PATH];
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    const DWORD length = GetShortPathNameW(native.c_str(), name, MAX_PATH);
    return length > 0 && length < MAX_PATH ? QString::fromWCharArray(name, int(length)) : QString();
}
#endif

} // namespace

class TestXlsxFolders : public QObject
{
    Q_OBJECT

private slots:
    void landsInItsFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("older");
        QTest::newRow("plain") << QStringLiteral("exports") << QStringLiteral("day.xlsx") << false;
        QTest::newRow("Chinese with spaces")
            << QStringLiteral("门店 报表/三 月") << QStringLiteral("营业 日报.xlsx") << false;
        QTest::newRow("over an older workbook") << QStringLiteral("门店 报表") << QStringLiteral("会员.xlsx") << true;
    }
    void landsInItsFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(bool, older);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(folder));
        const QString path = root.filePath(folder + QLatin1Char('/') + name);
        if (older) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("an older export");
        }
        QVERIFY(writeOne(path));
        QVERIFY(isWorkbook(path));
        QCOMPARE(filesBelow(root.path()), QStringList{folder + QLatin1Char('/') + name});
    }

    void siblingsSharingAShortName_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("plain names") << QStringLiteral("workbook folder %1");
        QTest::newRow("Chinese names") << QStringLiteral("工作簿 文件夹 %1");
    }
    // Each of two folders whose short names are the same gets its own workbook. Windows keeps short names
    // apart; Wine derives them from a 15-bit hash, so a few hundred siblings share one.
    void siblingsSharingAShortName()
    {
#ifndef Q_OS_WIN
        QSKIP("short names are a Windows matter");
#else
        QFETCH(QString, pattern);
        QTemporaryDir root;
        QHash<QString, QString> byShortName;
        QStringList pair;
        for (int n = 1; n <= 3000 && pair.isEmpty(); ++n) {
            const QString folder = root.filePath(pattern.arg(n));
            QVERIFY(QDir().mkdir(folder));
            const QString shortName = shortNameOf(folder);
            if (shortName.isEmpty())
                QSKIP("this volume keeps no short names");
            if (byShortName.contains(shortName))
                pair = QStringList{byShortName.value(shortName), folder};
            byShortName.insert(shortName, folder);
        }
        if (pair.isEmpty())
            QSKIP("every folder here has a short name of its own");
        for (const QString &folder : pair) {
            const QString path = folder + QStringLiteral("/营业 日报.xlsx");
            QVERIFY2(writeOne(path), qPrintable(folder));
            QVERIFY(isWorkbook(path));
            QCOMPARE(filesBelow(folder), QStringList{QStringLiteral("营业 日报.xlsx")});
        }
        QCOMPARE(filesBelow(root.path()).size(), 2);
#endif
    }
};

QTEST_GUILESS_MAIN(TestXlsxFolders)
#include "test_xlsxfolders.moc"
