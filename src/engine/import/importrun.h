#pragma once
// The CSV import on a worker thread with a connection of its own, so that its writes and its commit never hold
// the window.

#include "engine/import/csvimport.h"

#include <atomic>
#include <memory>

// One import under way. The window reads done and total, sets cancel to stop it (the worker rolls back at its
// next piece) and takes result once finished is set.
struct CsvImportRun
{
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    CsvImportResult result; // written before finished
};

// False on the shop's server: there the import runs where it is called.
bool csvImportRunsOnWorker();
// Starts importCsvFile(module, path) on a worker opening the database file again; the engine's writes elsewhere
// meanwhile wait for it (SQLite's busy timeout) and then fail with the busy text.
std::shared_ptr<CsvImportRun> startCsvImport(const QJsonObject &module, const QString &path);
