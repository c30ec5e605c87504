#pragma once
// The test company's stores on the project's PostgreSQL server (CompanyStoresOnServer.cpp).
#include "tests/data/CompanyFixture.h"

#include <string>

namespace pond::data::test {

// The schema on the server that holds the company's stores while a test runs.
const std::string& companyStoresSchema();

} // namespace pond::data::test
