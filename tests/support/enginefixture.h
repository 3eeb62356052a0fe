#pragma once

#include "base/apphome.h"
#include "base/lexicon.h"
#include "db/bootstrap.h"
#include "db/database.h"
#include "support/pgserver.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

#include <QString>
#include <memory>

// Runs the same database test on every engine: a test's _data function calls addEngineRows(),
// its body builds an EngineCase for the row's engine. The PostgreSQL server is started once
// per test program and never skipped: a missing server fails the test.
class EngineFixture
{
public:
    // Starts the shared PostgreSQL server; call from initTestCase().
    static bool startServer(QString *error);
    static PgServer &server();
    static void addEngineColumn();
    static void addEngineRows();
};

// One fresh program home and connection for one engine, with kx1 created and selected.
class EngineCase
{
public:
    explicit EngineCase(const QString &engine, bool bootstrapNow = true);
    ~EngineCase();

    bool isPostgres() const { return m_engine == QLatin1String("postgresql"); }
    QString connectionString(const QString &database = {}) const;
    // Writes mssql.udl naming this engine (and optionally a database).
    void writeUdl(const QString &database = {});
    // connect + date settings + ensure + select + upgrade, as the start-up does.
    bool bootstrap();

    TestHome home;
    AppHome appHome;
    Lexicon lexicon;
    ScriptedPrompter prompter;
    Database db;
    DatabaseBootstrap boot;

private:
    QString m_engine;
};
