#pragma once

#include "db/DbConnection.h"

#include <QString>
#include <memory>

namespace oz::test {

// A fresh database on the suite's MariaDB server (started by the CTest
// fixture), with the watcher's tables. Dropped again when the object goes.
class TestDb
{
public:
    enum class Audit { Named, NineColumns };
    explicit TestDb(const QString& name, Audit audit = Audit::Named);
    ~TestDb();

    const QString& name() const { return m_name; }
    static int port();
    static QString user() { return QStringLiteral("oz"); }
    static QString password() { return QStringLiteral("ozheslo"); }

    // Server settings of this database on a connection.
    void configure(DbConnection& connection) const;
    // Section [LogOn] of the suite's settings file pointing at this
    // database (through another port when given), with extra lines after.
    QString logOnSection(const QString& extra = {}, int port = 0) const;
    // One statement on the fixture's own connection (Windows-1250).
    void exec(const QString& sql);
    // First column of the first row, or a null string.
    QString scalar(const QString& sql);
    DbConnection& admin() { return *m_admin; }

    // Adds a notice and returns its id. Columns not given keep defaults.
    struct Notice
    {
        QString doklad = QStringLiteral("1071990001");
        int typ = 23;
        QString znazevm = QStringLiteral("Příkaz");
        QString odeslano = QStringLiteral("2024-03-05 09:15:00");
        QString zcislopc = QStringLiteral("07");
        QString zstredisko = QStringLiteral("12");
        QString firma = QStringLiteral("Škoda Žďár s.r.o.");
        QString ico = QStringLiteral("12345678");
        QString poznamka;
        int prodealer = 0;
        int prostredisko = 0;
        QString propc;
        QString avizovano;    // empty: NULL
        QString vzatooznamky; // empty: NULL
    };
    int addNotice(const Notice& n);
    void addDocument(int typ, const QString& cislo, const QByteArray* obsah,
                     const QString& objednavka = {});

    static void runScript(DbConnection& connection, const QString& path);

private:
    QString m_name;
    std::unique_ptr<DbConnection> m_admin;
};

QString sourcePath(const QString& relative);

} // namespace oz::test
