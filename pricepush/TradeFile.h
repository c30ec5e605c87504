/*
 * Declares the way from the trade file to the catalog table: the two paths, the making of the
 * working copy, its reading record by record, and the update of a table from one record.
 */
#pragma once
// Placeholder until the trade file lands: the declarations the update run calls.
#include "pricepush/TItmRec.h"
#include "platform/db/Table.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace pond::pricepush {

std::string tradeFilePath(const std::string& systemFolder);
std::string workingCopyPath(const std::string& systemFolder);
void ReadTradeDat(const std::string& systemFolder);

class WorkingCopy {
public:
    explicit WorkingCopy(const std::string& path);
    ~WorkingCopy();
    // Not copyable: two objects with the same file_ would share one read position.
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;
    std::int64_t lineCount();
    bool next(TItmRec& record);

private:
    std::FILE* file_ = nullptr;
};

void UpdateTRImport(const TItmRec& record, db::Table& TRImport);

} // namespace pond::pricepush
